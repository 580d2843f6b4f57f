#pragma once
// Running a parser whose recursion has no limit of its own (OpenCV's FileStorage, yaml-cpp beyond
// its guard) on a thread with a stack large enough for the deepest text it can be handed. Such a
// parser descends once per nesting level, and each level takes at least one byte of the text, so
// a stack of (bytes of stack per byte of text) x (the text's size) fits every text of that size,
// whatever it holds: nothing about the text is predicted. The stack is reserved, not filled: only
// the pages a parse reaches cost memory, and a shallow text touches a few.
#include <cstddef>
#include <exception>
#include <functional>
#include <utility>

// The stack for a text of textBytes read by a parser that takes at most bytesPerByte bytes of
// stack per byte of text, plus a fixed megabyte for what the parser does at one level (its
// error messages, the allocator); saturates instead of wrapping.
std::size_t ParserStackBytes(std::size_t textBytes, std::size_t bytesPerByte);

// Runs work on a new thread whose stack holds stackBytes (rounded up to whole pages), and waits
// for it. False when no such thread can be started (not enough memory for the stack, or the
// system's limit of threads): work then has not run. An exception work throws is caught on its
// thread and thrown again here, to the caller.
bool RunWithStack(std::size_t stackBytes, const std::function<void()>& work);

// The same for a work that returns a value: result receives it when the result is true.
template <typename Result, typename Work>
bool RunWithStack(std::size_t stackBytes, Work&& work, Result& result) {
  return RunWithStack(stackBytes, [&]() { result = std::forward<Work>(work)(); });
}
