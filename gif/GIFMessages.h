// The codec's message table: the texts of its errors, warnings and progress
// reports, with their resource numbers (65488-65498 and 65504-65535; 65499 to
// 65503 belong to another component). Texts are UTF-8 and used exactly as
// they stand, the leading blank of sBadVersion included.
#pragma once

#include <cstddef>

struct TGIFMessage {
    int Id;
    const char* Name;
    const char* Text;
};

constexpr const char* sEmptyColorMap = "颜色表格为空";
constexpr const char* sEmptyImage = "图像为空白";
constexpr const char* sInvalidBitmapList = "无效位图列表";
constexpr const char* sInvalidReduction = "无效缩图方法";
constexpr const char* sGIFImageFile = "GIF 图像";
constexpr const char* sProgressLoading = "正在加载...";
constexpr const char* sProgressSaving = "正在保存...";
constexpr const char* sProgressConverting = "转换失败, 无视频";
constexpr const char* sProgressRendering = "正在着色...";
constexpr const char* sProgressCopying = "正在复制...";
constexpr const char* sProgressOptimizing = "正在优化...";
constexpr const char* sBadBlock = "未知 GIF 印刷类型";
constexpr const char* sUnsupportedClass = "操作不支持此对象类型";
constexpr const char* sInvalidData = "无效 GIF 数据";
constexpr const char* sBadHeight = "图像包含帧值高度过小";
constexpr const char* sBadWidth = "图像包含帧值宽度过小";
constexpr const char* sFailedPaste = "储存 GIF 在剪切板失败";
constexpr const char* sScreenSizeExceeded = "图像超过满屏大小";
constexpr const char* sNoColorTable = "没有定义全部或者本地颜色";
constexpr const char* sBadPixelCoordinates = "无效匹配像素";
// Not in the shipped table: a local colour table whose size cannot be
// (2..256 entries). The frame reader computes the size from three bits, so
// the text is only there for completeness.
constexpr const char* sImageBadColorSize = "无效颜色表格大小";
constexpr const char* sInvalidPixelFormat = "像素格式不支持";
constexpr const char* sBadDimension = "无效图像尺寸";
constexpr const char* sNoDIB = "图像不含 DIB";
constexpr const char* sInvalidStream = "无效流格式操作";
constexpr const char* sInvalidColor = "颜色不在颜色表格中";
constexpr const char* sInvalidBitSize = "无效像素位数值";
constexpr const char* sOutOfData = "数据提前结束";
constexpr const char* sTooManyColors = "颜色表格溢出";
constexpr const char* sBadColorIndex = "无效颜色索引";
constexpr const char* sBadVersion = " GIF 版本不支持";
constexpr const char* sBadSignature = "无效 GIF 签名";
constexpr const char* sUnknownExtension = "未知扩展名类型";
constexpr const char* sBadExtensionLabel = "扩展名介绍人无效";
constexpr const char* sOutOfMemDIB = "分配 GIF DIB 内存失败";
constexpr const char* sDecodeTooFewBits = "解码器在缓冲运行下";
constexpr const char* sDecodeCircular = "循环解码器进程";
constexpr const char* sBadTrailer = "无效图片宣传片";
constexpr const char* sBadExtensionInstance = "内部错误: 范围要求不匹配范围标签";
constexpr const char* sBadBlockSize = "应用范围大小不支持";

// Texts of the class library that the codec raises or reports.
constexpr const char* sInvalidBitmapText = "位图图像无效";
constexpr const char* sScanLineOutOfRange = "扫描行索引越界";
constexpr const char* sOutOfResourcesText = "系统资源不足";
constexpr const char* sUnknownClipboardFormat = "未支持的剪贴板格式";

// The reader's own: a stream whose frames together hold more than it reads.
constexpr const char* sImageTooLarge = "GIF 图片太大，无法读取";

// The table by resource number.
extern const TGIFMessage GIFMessageTable[];
extern const std::size_t GIFMessageCount;
// The text of a resource number, or nullptr when the number is not the codec's.
const char* LoadGIFString(int id);
