// The one thing the fast read of a locked text stream must learn from glibc, which only
// glibc's private FILE fields tell: whether glibc still holds a byte of its own for the stream.
// It is kept here, apart from the stream, so that what leans on glibc's internals is this
// small, is run at configure time (platform/posix/CMakeLists.txt checks that the fields exist
// and behave as read here), and can be switched off (-DZELOG_GLIBC_FAST_READ=OFF): every
// character then goes through getc_unlocked, as it must on a C library whose FILE is not
// glibc's.
#pragma once

#include <cstdio>

#ifndef ZELOG_GLIBC_FAST_READ
#define ZELOG_GLIBC_FAST_READ 0
#endif

namespace zelto::platform {

// Whether a stream locked now may be read past glibc: this build has the fast read and
// PlatformSetGlibcFastRead has not switched it off. Asked once per lock, not per character.
bool GlibcFastReadOn();

// True when glibc reads file through slot, the one-byte buffer the stream gave it, and has
// handed that byte out: nothing glibc holds (a byte it refilled, characters pushed back into
// the slot or into its own area) comes before the stream's next byte. Inline, because it is
// asked for every character.
inline bool GlibcHoldsNoByte(const FILE* file, const char* slot) {
#if ZELOG_GLIBC_FAST_READ
  return file->_IO_read_base == slot && file->_IO_read_ptr >= file->_IO_read_end;
#else
  static_cast<void>(file);
  static_cast<void>(slot);
  return false;
#endif
}

}  // namespace zelto::platform
