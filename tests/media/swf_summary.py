#!/usr/bin/python3
"""Reads a SWF file with yaswfp and prints what a movie of JPEG pictures
holds, one line per item, for the tests to compare:

  header version=V length_ok=0|1 size=XMIN,XMAX,YMIN,YMAX rate=R frames=N tags=T
  bitmap ID file=NAME decoded=WxH        (NAME: the given JPEG file with the
                                          same bytes, or "?")
  shape ID bounds=... fill=TYPE bitmap=ID scale=SX,SY translate=TX,TY edges=DX,DY ...
  frame N remove=D,... place=DEPTH:ID,... actions=NAME,...
  problem TEXT                            (tags the parser could not read)

Usage: swf_summary.py movie.swf [jpeg files...]
"""
import io
import os
import sys

from PIL import Image
from yaswfp import swfparser


def main():
    path = sys.argv[1]
    sources = {}
    for name in sys.argv[2:]:
        with open(name, "rb") as f:
            sources[f.read()] = os.path.basename(name)

    swfparser.SWFParser.unknown_alert = True
    with open(path, "rb") as f:
        raw = f.read()
    parsed = swfparser.SWFParser(io.BytesIO(raw))
    h = parsed.header
    r = h.FrameSize
    rate = h.FrameRate / 256
    rate = int(rate) if rate == int(rate) else rate
    out = ["header version=%d length_ok=%d size=%d,%d,%d,%d rate=%s frames=%d tags=%d" % (
        h.Version, int(h.FileLength == len(raw)), r[0], r[1], r[2], r[3], rate,
        h.FrameCount, len(parsed.tags))]

    frame = []
    frame_no = 0

    def flush():
        removes = [str(t.Depth) for t in frame if t.name == "RemoveObject2"]
        places = ["%d:%d" % (t.Depth, t.CharacterId) for t in frame if t.name == "PlaceObject2"]
        actions = [a.name for t in frame if t.name == "DoAction" for a in t.Actions]
        out.append("frame %d remove=%s place=%s actions=%s" % (
            frame_no, ",".join(removes), ",".join(places), ",".join(actions)))

    for tag in parsed.tags:
        kind = type(tag).__name__
        if kind in ("FailingObject", "UnknownObject"):
            out.append("problem %s %s" % (kind, tag.name))
            continue
        if tag.name == "DefineBitsJPEG2":
            # The parser drops the start-of-image marker and keeps the rest up
            # to and including the end-of-image marker.
            data = b"\xff\xd8" + tag.ImageData
            image = Image.open(io.BytesIO(data))
            image.load()
            out.append("bitmap %d file=%s decoded=%dx%d" % (
                tag.CharacterID, sources.get(data, "?"), image.size[0], image.size[1]))
        elif tag.name == "DefineShape":
            b = tag.ShapeBounds  # (xmin, xmax, ymin, ymax)
            fills = tag.Shapes.FillStyles.FillStyles
            fill = fills[0]
            m = fill.BitmapMatrix
            edges = []
            for rec in tag.Shapes.ShapeRecords:
                if rec.name == "StraightEdgeRecord":
                    if rec.GeneralLineFlag:
                        edges.append("%d,%d" % (rec.DeltaX, rec.DeltaY))
                    elif rec.VertLineFlag:
                        edges.append("0,%d" % rec.DeltaY)
                    else:
                        edges.append("%d,0" % rec.DeltaX)
                elif rec.name == "StyleChangeRecord":
                    edges.append("move:%d,%d/fill1=%s" % (
                        rec.MoveDeltaX, rec.MoveDeltaY, getattr(rec, "FillStyle1", "-")))
            out.append("shape %d bounds=%d,%d,%d,%d fills=%d fill=%d bitmap=%d scale=%d,%d translate=%d,%d edges=%s" % (
                tag.ShapeId, b[0], b[1], b[2], b[3], len(fills), fill.FillStyleType,
                fill.BitmapId, m.ScaleX, m.ScaleY, m.TranslateX or 0, m.TranslateY or 0,
                " ".join(edges)))
        elif tag.name == "ShowFrame":
            flush()
            frame = []
            frame_no += 1
        else:
            frame.append(tag)
    if frame:
        out.append("after last frame: " + ",".join(t.name for t in frame))
    print("\n".join(out))


main()
