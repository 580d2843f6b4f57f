#pragma once
// The settings file: sixteen input members of the viewer state as text, one value per line, no
// names, no header; the position alone says which member a value belongs to:
//    1 m_objectType "%d"     5 m_pan  "%lf"     9 m_cx "%lf"    13 m_p1 "%lf"
//    2 m_camX       "%lf"    6 m_tilt "%lf"    10 m_cy "%lf"    14 m_p2 "%lf"
//    3 m_camY       "%lf"    7 m_fx   "%lf"    11 m_k1 "%lf"    15 m_imageWidth  "%d"
//    4 m_camZ       "%lf"    8 m_fy   "%lf"    12 m_k2 "%lf"    16 m_imageHeight "%d"
// Every value is followed by "\n"; doubles carry exactly six decimals ("%lf" output). The label
// switches are not stored. A lens model other than brown4 (m_lens) follows on further lines, which
// a reader of the sixteen values never reaches: its name ("fisheye"), then each parameter on a
// line of its own with 17 significant digits, so that it reads back to the same bits. Under opencv
// the file's model lines, not lines 11 to 14, give its first four terms.
#include <string>

#include "state/viewer_state.h"

// The file's name, relative to the working directory.
constexpr const char* kSettingsFileName = "settings.cfg";

// The sixteen lines for the state's current members.
std::string FormatSettings(const ViewerState& state);

// Writes the file. The text goes to a new temporary file beside it, which replaces the old file
// only when every write and the close succeeded; on any failure the temporary file is removed,
// the old file is left as it was and the result is false. No member changes.
bool SaveSettings(const ViewerState& state, const std::string& path = kSettingsFileName);

// Reads the file into the sixteen members, one value after another with its format, exactly as
// fscanf reads them (number_text.h), whatever the length of a number; any white space separates
// values. A value that is not a number is a matching failure: it assigns nothing and consumes what
// fscanf takes of it (nothing of "abc", the "0x" of "0x", a lone sign), and the next read starts
// after that; text that stops a read without being consumed stops every later read too, so those
// members keep their values. Then the lens model: nothing after the sixteen values, text that does
// not start with a model's name, or a value among the sixteen that was not a number: brown4; a
// model's lines that do not make a lens of it (a wrong count, a value out of its range, anything
// after the numbers) leave m_lens as it was and count as a short file. True when
// all sixteen reads ran without meeting the end of the file and the lens lines (if any) were
// sound; false when a read met the end (the members read before keep their new values), the lens
// lines were refused, or the path is not a regular file that can be opened (nothing changes).
bool LoadSettings(ViewerState& state, const std::string& path = kSettingsFileName);

// LoadSettings with the two ways of returning false told apart.
enum class SettingsLoad {
  kComplete,    // all sixteen reads ran
  kShort,       // a read met the end of the file
  kUnreadable,  // no regular file of that name could be opened; nothing changed
};
SettingsLoad LoadSettingsFile(ViewerState& state, const std::string& path);
