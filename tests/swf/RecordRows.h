// RECT, MATRIX and CXFORM: one table per record, each row a value and its
// exact bytes. The engine tests write every row and read every row back;
// the record class tests check that their setters give a row's value.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

#include "SWFTestUtil.h"
#include "swf/SWFTools.h"

namespace qv::test::rows {

// Row tables are searched by Name, so each name should be unique within its table; Row and
// RowBytes both return the first match.
template <class T>
struct TRecordRow {
    const char* Name;
    // The record as the record classes' getters should give it; tests compare it with ==.
    T Value;
    // The exact bytes the engine writes for Value and reads back into it.
    Bytes Encoded;
};

// Fields go XMin, XMax, YMin, YMax, so the 400x300 stage spans 0..8000 by 0..6000 at 20 units per
// pixel.
inline const TRecordRow<TSWFRectRec> kRectRows[] = {
    {"empty rect", {}, {0x00}},
    {"400x300 stage, 14-bit fields", {0, 8000, 0, 6000}, {0x70, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0xBB, 0x80}},
    {"negative corners, 13-bit fields", {-100, 3000, -200, 4000}, {0x6F, 0xE7, 0x17, 0x71, 0xF3, 0x87, 0xD0, 0x00}},
    {"all ones, 2-bit fields", {1, 1, 1, 1}, {0x12, 0xA8}},
};

inline const TRecordRow<TSWFMatrixRec> kMatrixRows[] = {
    {"identity matrix", {}, {0x00}},
    {"translate only", {.TranslateX = 60, .TranslateY = 80}, {0x10, 0x78, 0xA0}},
    {"scale 1.0 both ways, 18-bit fields", {.HasScale = true, .ScaleX = 65536, .ScaleY = 65536},
     {0xC9, 0x00, 0x00, 0x40, 0x00, 0x00}},
    {"scale, rotate (skew 0 first) and translate",
     {.HasScale = true, .HasRotate = true, .ScaleX = 65536, .ScaleY = -32768, .RotateSkew1 = -1000,
      .RotateSkew0 = 1000, .TranslateX = -5, .TranslateY = 6},
     {0xC9, 0x00, 0x00, 0xE0, 0x00, 0x2B, 0x7D, 0x10, 0x60, 0x96, 0xC0}},
    {"rotate only, skew 0 of -1", {.HasRotate = true, .RotateSkew0 = -1}, {0x45, 0x80}},
};

// HasAlpha with neither HasAdd nor HasMult still writes one byte, as the "no terms" row shows.
inline const TRecordRow<TSWFColorTransformRec> kColorTransformRows[] = {
    {"multipliers 256 take 10-bit fields", {.MultR = 256, .MultG = 256, .MultB = 256, .HasMult = true},
     {0x69, 0x00, 0x40, 0x10, 0x00}},
    {"alpha multiplier alone", {.MultA = 128, .HasMult = true, .HasAlpha = true},
     {0x64, 0x00, 0x00, 0x00, 0x20, 0x00}},
    {"no terms", {.HasAlpha = true}, {0x00}},
    {"add terms without alpha", {.AddR = -255, .AddG = 0, .AddB = 255, .HasAdd = true},
     {0xA6, 0x02, 0x00, 0x7F, 0x80}},
    {"multipliers then add terms, with alpha",
     {.AddR = 10, .AddG = -10, .AddB = 0, .AddA = -256, .MultR = 256, .MultG = 128, .MultB = -1, .MultA = 512,
      .HasAdd = true, .HasMult = true, .HasAlpha = true},
     {0xEC, 0x80, 0x08, 0x0F, 0xFE, 0x80, 0x00, 0x57, 0xF6, 0x00, 0x1C, 0x00}},
};

// The row of that name.
template <class T, size_t N>
const T& Row(const TRecordRow<T> (&rows)[N], const char* name) {
    // strcmp compares contents rather than pointers, so a name typed at the call site matches the
    // table's literal.
    for (const TRecordRow<T>& row : rows)
        if (std::strcmp(row.Name, name) == 0) return row.Value;
    // A misspelled name throws instead of giving a default row, so the typo fails the test at
    // once.
    throw std::logic_error(std::string("no record row ") + name);
}

// Paired with Row: a test checks a record against Row and its written bytes against RowBytes of
// the same name.
template <class T, size_t N>
const Bytes& RowBytes(const TRecordRow<T> (&rows)[N], const char* name) {
    for (const TRecordRow<T>& row : rows)
        if (std::strcmp(row.Name, name) == 0) return row.Encoded;
    throw std::logic_error(std::string("no record row ") + name);
}

}  // namespace qv::test::rows
