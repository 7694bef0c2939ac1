/*
 * Keeps the codec's message texts in one table indexed by resource number, with a lookup from a
 * number to its text. Each row pairs a number, the name of its constant, and the constant's text.
 * The texts themselves are the constants declared in GIFMessages.h.
 */
#include "gif/GIFMessages.h"

// The rows are in ascending number order, but nothing depends on that. Numbers that have no row,
// such as 65499 to 65503, 65525, 65526 and 65530, make the lookup return nullptr.
const TGIFMessage GIFMessageTable[] = {
    {65488, "sEmptyColorMap", sEmptyColorMap},
    {65489, "sEmptyImage", sEmptyImage},
    {65490, "sInvalidBitmapList", sInvalidBitmapList},
    {65491, "sInvalidReduction", sInvalidReduction},
    {65492, "sGIFImageFile", sGIFImageFile},
    {65493, "sProgressLoading", sProgressLoading},
    {65494, "sProgressSaving", sProgressSaving},
    {65495, "sProgressConverting", sProgressConverting},
    {65496, "sProgressRendering", sProgressRendering},
    {65497, "sProgressCopying", sProgressCopying},
    {65498, "sProgressOptimizing", sProgressOptimizing},
    {65504, "sBadBlock", sBadBlock},
    {65505, "sUnsupportedClass", sUnsupportedClass},
    {65506, "sInvalidData", sInvalidData},
    {65507, "sBadHeight", sBadHeight},
    {65508, "sBadWidth", sBadWidth},
    {65509, "sFailedPaste", sFailedPaste},
    {65510, "sScreenSizeExceeded", sScreenSizeExceeded},
    {65511, "sNoColorTable", sNoColorTable},
    {65512, "sBadPixelCoordinates", sBadPixelCoordinates},
    {65513, "sImageBadColorSize", sImageBadColorSize},
    {65514, "sInvalidPixelFormat", sInvalidPixelFormat},
    {65515, "sBadDimension", sBadDimension},
    {65516, "sNoDIB", sNoDIB},
    {65517, "sInvalidStream", sInvalidStream},
    {65518, "sInvalidColor", sInvalidColor},
    {65519, "sInvalidBitSize", sInvalidBitSize},
    {65520, "sOutOfData", sOutOfData},
    {65521, "sTooManyColors", sTooManyColors},
    {65522, "sBadColorIndex", sBadColorIndex},
    {65523, "sBadVersion", sBadVersion},
    {65524, "sBadSignature", sBadSignature},
    {65527, "sUnknownExtension", sUnknownExtension},
    {65528, "sBadExtensionLabel", sBadExtensionLabel},
    {65529, "sOutOfMemDIB", sOutOfMemDIB},
    {65531, "sDecodeTooFewBits", sDecodeTooFewBits},
    {65532, "sDecodeCircular", sDecodeCircular},
    {65533, "sBadTrailer", sBadTrailer},
    {65534, "sBadExtensionInstance", sBadExtensionInstance},
    {65535, "sBadBlockSize", sBadBlockSize},
};

// The row count is taken from the array itself, so adding or removing a row needs no other change.
const std::size_t GIFMessageCount = sizeof(GIFMessageTable) / sizeof(GIFMessageTable[0]);

// This is a linear search over every row. It returns the text of the first row with the number, so
// if a number were ever listed twice, the later row could never be reached.
const char* LoadGIFString(int id) {
    for (std::size_t i = 0; i < GIFMessageCount; ++i)
        if (GIFMessageTable[i].Id == id) return GIFMessageTable[i].Text;
    return nullptr;
}
