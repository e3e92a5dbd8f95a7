// The opcode walk of a picture: every opcode from the first after the header to
// OpEndPic (0x00FF) or the end of the data, stepped over by the data length the
// QuickDraw picture opcode table gives it, collecting every image record. Version 2
// pictures have 2-byte opcodes with word-aligned data, version 1 pictures 1-byte
// opcodes. Nothing is drawn here: what the other opcodes draw is recorded, in the
// same walk, as a display list.
#pragma once

#include <cstdint>
#include <vector>

#include "pict/drawing_list.h"
#include "pict/pict_scanner.h"

enum class WalkEnd : uint8_t {
    kEndOfPicture,  // OpEndPic
    kEndOfData,     // the data ended between two opcodes
    kUnknown,       // an opcode the table does not hold for this version
    kRunsPast,      // an opcode whose data runs past the end of the data
    kImpossible,    // a bitmap or QuickTime record no picture can hold
};

struct OpcodeWalk {
    std::vector<PictImageRecord> records;  // in drawing order
    bool hasClip = false;
    BitmapRectangle clip;  // the bounding box of the last Clip before the first image
    WalkEnd end = WalkEnd::kEndOfData;
    int32_t endOffset = 0;  // the opcode the walk ended at
    // The bitmap record the walk ended at as impossible (its fields as far as read):
    // what the scanner's depth and size codes report when no image came before it.
    bool impossibleBitmap = false;
    BitmapRecord impossible;
    DrawingList drawing;  // every drawing command, the images among them, in drawing order
};

// data: the file data up to `end`; firstOpcode: the first opcode after the version
// (and, for version 2, the header) opcodes. Every length is checked against `end`
// before it is followed; nothing at or past data + end is read.
OpcodeWalk WalkPictOpcodes(const uint8_t* data, int32_t end, int32_t firstOpcode, int32_t version);

// Where a QuickTime record's parts lie, each after the other by its own size field:
// the fixed fields, the matte, the mask region, the image description, the image data.
// record: from the opcode to the end of the data. False when the fixed fields are not
// all there; parts that run past the data are left empty (`complete` false).
bool ReadQuickTimeRecord(ByteReader record, int32_t recordOffset, QuickTimeRecord& out);
