#include "gif/GIFOptimizer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "gif/GIFImage.h"

namespace {

constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
    return std::int32_t(std::min<std::int64_t>(std::int64_t(a) + b, kMaxCount));
}

// Most used first.
bool CompareByCount(const THistogramEntry* a, const THistogramEntry* b) { return a->Count > b->Count; }

// Highest red + 256 x green + 65536 x blue first.
bool CompareByColor(const THistogramEntry* a, const THistogramEntry* b) {
    return TGIFColorMap::RGB2Color(a->Color) > TGIFColorMap::RGB2Color(b->Color);
}

int DisposalOf(const TGIFSubImage* frame) {
    const TGIFGraphicControlExtension* gce = frame->FirstGraphicControl();
    return gce ? gce->GetDisposal() : dmNone;
}

bool Intersect(const TRect& a, const TRect& b, TRect& result) {
    result = TRect(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                   std::min(a.Bottom, b.Bottom));
    return result.Left < result.Right && result.Top < result.Bottom;
}

bool OnlyValue(const std::uint8_t* data, std::int64_t size, std::uint8_t value) {
    for (std::int64_t i = 0; i < size; ++i)
        if (data[i] != value) return false;
    return true;
}

}  // namespace

// ---- THistogram

THistogram::THistogram(TGIFColorMap* map) : FItems(std::size_t(map->Count())), FCount(map->Count()), FMap(map) {
    for (int i = 0; i < FCount; ++i) {
        THistogramEntry& e = FItems[std::size_t(i)];
        e.Index = i;
        e.Color = map->Data()[i];
        FList.push_back(&e);
    }
}

bool THistogram::CountFrame(TGIFSubImage* frame) {
    if (frame->GetEmpty()) return false;
    FFrames.push_back(frame);
    const int transparent = frame->TransparentIndex();
    bool transparentUsed = false;
    bool invalid = false;
    std::uint8_t* p = frame->Data();
    const std::int64_t size = frame->DataSize();
    for (std::int64_t i = 0; i < size; ++i) {
        if (p[i] == transparent) {
            transparentUsed = true;
            continue;
        }
        if (p[i] >= FCount) {
            p[i] = 0;
            invalid = true;
        }
        // Counts saturate: stopping would leave later colours of the frame
        // uncounted, pruned, and recoloured.
        std::int32_t& count = FItems[p[i]].Count;
        if (count < kMaxCount) ++count;
    }
    if (invalid) frame->Warning(gsWarning, sInvalidColor);
    if (transparent >= 0 && !transparentUsed) {
        TGIFGraphicControlExtension* gce = frame->FirstGraphicControl();
        gce->SetTransparentColorIndex(0);
        gce->SetTransparent(false);
    }
    return transparentUsed;
}

int THistogram::Prune() {
    std::stable_sort(FList.begin(), FList.end(), CompareByCount);
    auto firstUnused = std::find_if(FList.begin(), FList.end(), [](const THistogramEntry* e) { return e->Count <= 0; });
    for (auto it = firstUnused; it != FList.end(); ++it) (*it)->Count = -1;
    FList.erase(firstUnused, FList.end());
    FCount = int(FList.size());
    return FCount;
}

void THistogram::RemapFrames(bool useTransparency, std::uint8_t newTransparentIndex) {
    std::uint8_t map[256] = {};
    for (const THistogramEntry& e : FItems)
        if (e.NewIndex >= 0 && e.NewIndex < 256) map[e.Index] = std::uint8_t(e.NewIndex);
    for (TGIFSubImage* frame : FFrames) {
        const int transparent = useTransparency ? frame->TransparentIndex() : -1;
        std::uint8_t* p = frame->Data();
        const std::int64_t size = frame->DataSize();
        for (std::int64_t i = 0; i < size; ++i) p[i] = p[i] == transparent ? newTransparentIndex : map[p[i]];
        if (transparent >= 0) frame->FirstGraphicControl()->SetTransparentColorIndex(newTransparentIndex);
    }
}

// ---- TColorMapOptimizer

TColorMapOptimizer::TColorMapOptimizer(TGIFImage* image) : FImage(image) {}

void TColorMapOptimizer::Execute() {
    std::lock_guard<std::recursive_mutex> guard(FImage->Painters().Lock);
    FImage->PaintStop();
    CountColors();
    for (auto& histogram : FHistograms) {
        histogram->Prune();
        FColorList.insert(FColorList.end(), histogram->List().begin(), histogram->List().end());
    }
    MergeDuplicates();
    BuildColorTable();
    InstallColorTable();
    for (auto& histogram : FHistograms) histogram->RemapFrames(FUseTransparency, FNewTransparentIndex);
    for (int i = 0; i < FImage->Images()->GetCount(); ++i) {
        TGIFSubImage* frame = FImage->Images()->GetImage(i);
        frame->SetHasBitmap(false);
        frame->FreeMask();
        frame->SetPalette(nullptr);
    }
}

void TColorMapOptimizer::CountColors() {
    FUseTransparency = false;
    TGIFImageList* frames = FImage->Images();
    if (FImage->GetColorMap()->Count() > 0) {
        std::unique_ptr<THistogram> global(new THistogram(FImage->GetColorMap()));
        for (int i = 0; i < frames->GetCount(); ++i) {
            TGIFSubImage* frame = frames->GetImage(i);
            if (frame->GetEmpty() || frame->ColorMap()->Count() > 0) continue;
            FUseTransparency = global->CountFrame(frame) || FUseTransparency;
        }
        if (!global->Frames().empty()) FHistograms.push_back(std::move(global));
    }
    for (int i = 0; i < frames->GetCount(); ++i) {
        TGIFSubImage* frame = frames->GetImage(i);
        if (frame->GetEmpty() || frame->ColorMap()->Count() == 0) continue;
        std::unique_ptr<THistogram> local(new THistogram(frame->ColorMap()));
        FUseTransparency = local->CountFrame(frame) || FUseTransparency;
        FHistograms.push_back(std::move(local));
    }
}

void TColorMapOptimizer::MergeDuplicates() {
    if (FColorList.empty()) return;
    std::stable_sort(FColorList.begin(), FColorList.end(), CompareByColor);
    THistogramEntry* survivor = FColorList.front();
    for (std::size_t i = 1; i < FColorList.size(); ++i) {
        THistogramEntry* e = FColorList[i];
        if (e->Color == survivor->Color) {
            survivor->Count = SaturatingAdd(survivor->Count, e->Count);
            e->Count = 0;
            e->MergedInto = survivor;
        } else {
            survivor = e;
        }
    }
}

int TColorMapOptimizer::Nearest(const TGIFColor& color, int count) const {
    int best = 0;
    int bestDistance = 765;
    for (int i = 0; i < count; ++i) {
        const int distance = std::abs((int(FNewMap[i].Red) - color.Red) + (int(FNewMap[i].Green) - color.Green) +
                                      (int(FNewMap[i].Blue) - color.Blue));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// The most used colours are taken, up to 256 (255 and black for the
// see-through pixels when a frame has them); every other colour goes to the
// taken one of nearest signed channel sum, the first on a tie. An entry
// that no taken colour beats 765 on goes to entry 0.
void TColorMapOptimizer::BuildColorTable() {
    std::stable_sort(FColorList.begin(), FColorList.end(), CompareByCount);
    const int limit = FUseTransparency ? 255 : 256;
    FTaken = 0;
    for (THistogramEntry* e : FColorList) {
        if (FTaken >= limit || e->Count == 0) break;
        e->NewIndex = FTaken;
        FNewMap[FTaken++] = e->Color;
    }
    for (std::size_t i = std::size_t(FTaken); i < FColorList.size(); ++i)
        if (!FColorList[i]->MergedInto) FColorList[i]->NewIndex = Nearest(FColorList[i]->Color, FTaken);
    for (std::size_t i = std::size_t(FTaken); i < FColorList.size(); ++i)
        if (FColorList[i]->MergedInto) FColorList[i]->NewIndex = FColorList[i]->MergedInto->NewIndex;
    FNewCount = FTaken;
    if (FUseTransparency) {
        FNewMap[FNewCount] = TGIFColor();
        FNewTransparentIndex = std::uint8_t(FNewCount++);
    }
}

// The background index follows its colour into the new table: the first
// entry of that colour, the see-through black included (which keeps a
// background that stood for the see-through colour), else the nearest.
void TColorMapOptimizer::InstallColorTable() {
    TGIFGlobalColorMap* global = FImage->GetColorMap();
    TGIFHeader* header = FImage->Header();
    const int background = header->GetBackgroundColorIndex();
    const bool backgroundKnown = background < global->Count();
    const TGIFColor backgroundColor = backgroundKnown ? global->Data()[background] : TGIFColor();
    for (int i = 0; i < FImage->Images()->GetCount(); ++i) FImage->Images()->GetImage(i)->ColorMap()->Clear();
    global->ImportColorMap(FNewMap, FNewCount);
    global->SetOptimized(true);
    if (backgroundKnown && FNewCount > 0)
        header->SetBackgroundColorIndexRaw(std::uint8_t(Nearest(backgroundColor, FNewCount)));
    else if (background >= FNewCount)
        header->SetBackgroundColorIndexRaw(0);
}

void TGIFImage::OptimizeColorMap() {
    TColorMapOptimizer optimizer(this);
    optimizer.Execute();
}

// ---- TGIFImage::Optimize

namespace {

// The steps of Optimize over one image, with the progress they report:
// counter x 100 / (6 x the frames at the start).
class TOptimizeRun {
public:
    explicit TOptimizeRun(TGIFImage& image) : FImage(image), FTotal(6 * image.Images()->GetCount()) {}

    void ColorMaps();
    void CleanupTransparencyAndDisposal();
    void MergeFrames();
    void CropFrames();
    void CleanupExtensions();
    // The share of a step not taken: times the frames.
    void Skip(int times) { FCounter += times * Count(); }

private:
    int Count() const { return FImage.Images()->GetCount(); }
    TGIFSubImage* Frame(int i) const { return FImage.Images()->GetImage(i); }
    void Report() {
        FImage.Progress(&FImage, gifbase::psRunning, MulDiv(FCounter, 100, FTotal), false, TRect(),
                        sProgressOptimizing);
    }

    TGIFImage& FImage;
    int FCounter = 0;
    int FTotal;
};

void TOptimizeRun::ColorMaps() {
    if (FImage.GetColorMap()->Count() > 0) FImage.GetColorMap()->Optimize();
    for (int i = 0; i < Count(); ++i) {
        ++FCounter;
        if (Frame(i)->ColorMap()->Count() == 0) continue;
        Frame(i)->ColorMap()->Optimize();
        Report();
    }
}

// A see-through colour that no pixel uses goes. A frame that is cleared or
// restored away, while the next frame paints over all of it, may as well
// stay: the next one hides it. Not before a dmPrevious frame, whose restore
// shows this one disposed of.
void TOptimizeRun::CleanupTransparencyAndDisposal() {
    for (int i = 0; i < Count(); ++i) {
        ++FCounter;
        TGIFSubImage* frame = Frame(i);
        const int t = frame->TransparentIndex();
        if (t < 0 || ContainsByte(frame->Data(), std::uint8_t(t), frame->DataSize())) continue;
        frame->FirstGraphicControl()->SetTransparent(false);
        Report();
    }
    for (int i = 0; i + 1 < Count(); ++i) {
        ++FCounter;
        TGIFSubImage* frame = Frame(i);
        TGIFSubImage* next = Frame(i + 1);
        TGIFGraphicControlExtension* gce = frame->FirstGraphicControl();
        if (!gce || (gce->GetDisposal() != dmBackground && gce->GetDisposal() != dmPrevious)) continue;
        TRect common;
        if (next->HasTransparency() || next->GetEmpty() || !Intersect(frame->GetBoundsRect(), next->GetBoundsRect(), common))
            continue;
        Report();
        if (common == frame->GetBoundsRect() && DisposalOf(next) != dmPrevious) gce->SetDisposal(dmNone);
    }
}

// From the last frame back, each against the frame a viewer shows under
// it: the one before, passing over frames that are restored away.
void TOptimizeRun::MergeFrames() {
    for (int i = Count() - 1; i >= 1; --i) {
        ++FCounter;
        int under = i - 1;
        while (under > 0 && DisposalOf(Frame(under)) == dmPrevious) --under;
        Frame(i)->Merge(Frame(under));
        Report();
    }
}

// Transparent frames shrink to their opaque pixels, except those cleared to
// the background afterwards (their rectangle is what gets cleared). A frame
// with nothing opaque goes when the frame before is shown (has pixels),
// keeps its picture on the screen (dmNone or dmNoDisposal) and can take its
// delay, and the frame carries nothing but its own graphic control;
// otherwise it stays as it is, so no disposal comes late and no block is
// lost.
void TOptimizeRun::CropFrames() {
    for (int i = Count() - 1; i >= 0; --i) {
        ++FCounter;
        TGIFSubImage* frame = Frame(i);
        if (!frame->HasTransparency() || frame->GetEmpty()) continue;
        TGIFGraphicControlExtension* gce = frame->FirstGraphicControl();
        if (gce->GetDisposal() == dmBackground) continue;
        if (!OnlyValue(frame->Data(), frame->DataSize(), std::uint8_t(frame->TransparentIndex()))) {
            frame->Crop();
            Report();
            continue;
        }
        TGIFGraphicControlExtension* before =
            i > 0 && !Frame(i - 1)->GetEmpty() ? Frame(i - 1)->FirstGraphicControl() : nullptr;
        if (!before || (before->GetDisposal() != dmNone && before->GetDisposal() != dmNoDisposal) ||
            frame->Extensions()->GetCount() != 1)
            continue;
        const int delay = gce->GetDelay();
        frame->Crop();
        Report();
        before->SetDelay(std::uint16_t(std::min(65535, before->GetDelay() + delay)));
        delete frame;
    }
}

void TOptimizeRun::CleanupExtensions() {
    for (int i = Count() - 1; i >= 0; --i) {
        TGIFSubImage* frame = Frame(i);
        TGIFExtensionList* extensions = frame->Extensions();
        const bool keepLoop = i == 0 && Count() > 1;
        for (int e = extensions->GetCount() - 1; e >= 0; --e) {
            TGIFExtension* ext = extensions->GetExtension(e);
            if (dynamic_cast<TGIFCommentExtension*>(ext) || dynamic_cast<TGIFTextExtension*>(ext) ||
                dynamic_cast<TGIFUnknownAppExtension*>(ext) || (dynamic_cast<TGIFAppExtNSLoop*>(ext) && !keepLoop))
                extensions->Delete(e);
        }
        const bool single = Count() == 1;
        TGIFGraphicControlExtension* gce = frame->FirstGraphicControl();
        if (gce && (gce->GetDelay() == 0 || single) && !gce->GetTransparent() && !gce->GetUserInput() &&
            (gce->GetDisposal() == dmNone || gce->GetDisposal() == dmNoDisposal || single))
            extensions->Delete(extensions->IndexOf(gce));
        if (frame->GetEmpty() && extensions->GetCount() == 0) delete frame;
    }
    Report();
}

}  // namespace

// The dither mode and the reduction bits are for a colour reduction that
// this step does not make.
void TGIFImage::Optimize(TGIFOptimizeOptions options, TColorReduction colorReduction, TDitherMode,
                         int) {
    if (GetEmpty()) return;
    std::lock_guard<std::recursive_mutex> guard(FPainters.Lock);
    PaintStop();
    Progress(this, gifbase::psStarting, 0, false, TRect(), sProgressOptimizing);
    try {
        // Refused before any step has changed the image.
        if (options.Contains(ooReduceColors) && !options.Contains(ooCleanup) && colorReduction == rmPalette)
            RaiseGIFError(sInvalidReduction);
        TOptimizeRun run(*this);
        if (options.Contains(ooColorMap)) run.ColorMaps();
        if (options.Contains(ooCleanup))
            run.CleanupTransparencyAndDisposal();
        else
            run.Skip(2);
        if (options.Contains(ooMerge))
            run.MergeFrames();
        else
            run.Skip(1);
        if (options.Contains(ooCrop))
            run.CropFrames();
        else
            run.Skip(1);
        run.Skip(1);  // the colour reduction's share: it reduces nothing
        if (options.Contains(ooCleanup)) run.CleanupExtensions();
    } catch (...) {
        Progress(this, gifbase::psEnding, 0, false, TRect(), sProgressOptimizing);
        throw;
    }
    Progress(this, gifbase::psEnding, 100, false, TRect(), sProgressOptimizing);
}
