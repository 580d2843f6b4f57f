#pragma once
// Reading a model of the user's own: a Wavefront OBJ file or a point list.
//
// OBJ (a name ending in .obj): vertices (v x y z, optionally followed by w, or by r g b), faces
// (f, any polygon of up to kMaxFaceVertices vertices) and polylines (l); vt, vn, vp, p, groups,
// objects, smoothing groups and materials are read past (no .mtl file is opened). A vertex
// reference is i, i/j, i//k or i/j/k, counted from 1, or from -1 backwards from the last vertex
// defined above it. The edges are every polyline segment and every face's boundary, each distinct
// pair of vertices once, numbered and directed as the file first names them; a segment from a
// vertex to itself draws nothing and is left out. A file with vertices only is a point set.
// The text is read once, line by line, checked and taken in the same pass: a refusal names its
// line and reads nothing below it (of a file, nothing beyond the piece that holds that line).
// Coordinates are read as strtod reads them in the "C" locale,
// to the nearest double.
//
// Point list (.xyz, .csv, .txt): one point per line as "x y z" or "x,y,z" (blanks, or one comma
// with blanks around it, between the numbers), '#' comment lines and blank lines allowed.
//
// Refused, with one line that names the file and, where one is to blame, the line: a file that
// cannot be read (not a regular file, unreadable, larger than kMaxModelFileBytes), a name with
// another ending, a line that is not a record of its format (or holds a NUL byte), a number that
// is not one or not finite, a vertex index of 0 or one that names no vertex defined above it, a
// face or polyline of fewer than two vertices, a face of more than kMaxFaceVertices, more than
// kMaxModelElements vertices or distinct edges, a file without a point.
#include <cstddef>
#include <string>
#include <string_view>

#include "scene/wire_model.h"

// Largest model file read: 512 MiB, some 16 million vertices with their faces.
constexpr std::size_t kMaxModelFileBytes = std::size_t{512} << 20;

// A model file is read this many bytes at a time, as its lines are scanned.
constexpr std::size_t kModelReadPieceBytes = std::size_t{1} << 20;

// Most vertices in one face (as many as OBJ readers that count them in a byte take).
constexpr int kMaxFaceVertices = 255;

enum class ModelFormat { kObj, kPointList };

// The format by the name's ending (in any case): false for any other name.
bool ModelFormatOf(const std::string& path, ModelFormat& format);

// Reads the model file at path, kModelReadPieceBytes at a time. True when it was loaded: model
// holds it, named by the last part of path, unfitted. False when it was refused: message says why
// in one line, model untouched.
bool ReadModelFile(const std::string& path, WireModel& model, std::string& message);

// The same for the text of a file already in memory; path only names it in the messages and
// (its last part) in the model.
bool ReadModelText(std::string_view text, ModelFormat format, const std::string& path,
                   WireModel& model, std::string& message);
