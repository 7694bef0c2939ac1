// Flash movies (SWF) made of JPEG pictures: a movie, a picture object and an
// action object, with the methods the Flash export calls on them.
//
//   SwfMovie movie;  SwfPicture picture;  SwfAction stop;
//   movie.SetSize(w * 20, h * 20);                  // twips: 20 per pixel
//   movie.SetFrameRate(12);
//   for (n = 0; n < frames; ++n) {
//       movie.GotoFrame(n);
//       picture.MakePicture(0, 0, w * 20, h * 20, w, h, jpegPath);  // reads the file now
//       movie.AddObject(picture);
//   }
//   stop.MakeActionStop();
//   movie.AddAction(stop);                         // on the current (last) frame
//   movie.WriteMovie(path);                        // temporary file, renamed on success
//
// Errors are exceptions: ESwfError for a call the movie cannot take (a frame
// past the 16-bit frame count, a size out of range, an empty picture or
// action), EInvalidGraphic for a JPEG that is not usable, EFOpenError /
// EReadError when a JPEG cannot be read, EFCreateError / EWriteError when the
// movie cannot be written. A failed WriteMovie leaves no temporary file and
// leaves whatever stood at the path untouched. The layout written is
// described above the writer in SwfMovie.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/core/Exceptions.h"

class TStream;

class ESwfError : public Exception {
public:
    explicit ESwfError(const std::string& message) : Exception(message) {}
};

// One picture placed in the movie: the JPEG's bytes and where it shows.
struct SwfPictureData {
    std::vector<std::uint8_t> Jpeg;  // the JPEG file's bytes as read
    int PixelWidth = 0;              // from the JPEG's frame header
    int PixelHeight = 0;
    int X = 0;  // twips
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

// A picture object. Every MakePicture gives it a new picture; frames it was
// added to before keep the picture it showed then.
class SwfPicture {
public:
    // The JPEG file at jpegPath, shown at (x, y) and stretched over width x
    // height twips. pixelWidth and pixelHeight must be the JPEG's own size
    // (the file is read and its frame header checked here). On an error the
    // object keeps its previous picture.
    void MakePicture(int x, int y, int width, int height, int pixelWidth, int pixelHeight,
                     const std::string& jpegPath);
    bool Empty() const { return !Data; }

private:
    friend class SwfMovie;
    std::shared_ptr<const SwfPictureData> Data;
};

// An action object: a short list of frame actions.
class SwfAction {
public:
    // Makes the object a stop action (replacing what it held).
    void MakeActionStop();
    bool Empty() const { return Code.empty(); }

private:
    friend class SwfMovie;
    std::vector<std::uint8_t> Code;  // action records, without the end flag
};

class SwfMovie {
public:
    // The frame count of the file is 16 bits.
    static constexpr int kMaxFrames = 65535;
    // Each picture takes a bitmap and a shape: two of the 65,535 16-bit
    // character ids.
    static constexpr int kMaxPictures = 32767;
    // Coordinates and sizes in twips are kept within +-2^29 so that sums and
    // the bit fields of the format never overflow.
    static constexpr int kMaxTwips = 1 << 29;
    // Version 6: the player version the exported HTML page asks for; it plays
    // JPEG bitmaps, bitmap-filled shapes, PlaceObject2 and DoAction.
    static constexpr int kVersion = 6;

    SwfMovie();

    // The frame size in twips, each 1 to kMaxTwips.
    void SetSize(int width, int height);
    // Frames per second, 1 to 255 (the header holds it as 8.8 fixed point).
    void SetFrameRate(int rate);
    // Makes frame index (from 0) the current one; the movie has at least
    // index + 1 frames from now on. Index kMaxFrames or more is refused.
    void GotoFrame(int index);
    // Places the picture's current picture into the current frame. A frame
    // shows exactly the pictures added to it, the first added lowest.
    void AddObject(const SwfPicture& picture);
    // Attaches the action to the current frame.
    void AddAction(const SwfAction& action);
    // Writes the movie to path through a temporary file renamed on success.
    void WriteMovie(const std::string& path) const;
    // Writes the whole movie into stream at its position.
    void SaveToStream(TStream& stream) const;

    int FrameCount() const { return int(Frames.size()); }
    int CurrentFrame() const { return Current; }
    int FrameRate() const { return Rate; }
    // Bytes the movie file will have.
    std::int64_t MovieBytes() const;

private:
    struct Frame {
        std::vector<std::shared_ptr<const SwfPictureData>> Objects;
        std::vector<std::vector<std::uint8_t>> Actions;
    };
    void WriteTags(TStream& out) const;
    // An upper bound of the file's size, to refuse a call that would take the
    // movie past the 32-bit file length before anything is written.
    std::int64_t EstimatedBytes() const;

    int Width = 0;
    int Height = 0;
    int Rate = 12;
    int Current = 0;
    std::unordered_set<const SwfPictureData*> Pictures;  // distinct pictures added
    std::int64_t JpegBytes = 0;                            // their JPEG bytes
    std::int64_t Placements = 0;                           // AddObject calls
    std::int64_t ActionBytes = 0;
    std::vector<Frame> Frames;
};
