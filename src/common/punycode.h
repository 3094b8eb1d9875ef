// Punycode for file names: names a file system cannot store (non-ASCII letters, control
// characters, forbidden punctuation, a trailing blank or dot) travel in an ASCII form
// behind "xn--", with an extra escape layer for the forbidden ASCII characters. Paths,
// file-system nodes and archive dumps convert their components with these functions.

#ifndef COMMON_PUNYCODE_H
#define COMMON_PUNYCODE_H

#include "common/str.h"
#include "common/ustr.h"

namespace Common {

// The text starts with "xn--".
bool punycode_hasprefix(const String &src);

// The name would have to be encoded to be stored as a file name.
bool punycode_needEncode(const String &src);

// "xn--" and the punycode form; an ASCII name that needs no encoding comes back as it is.
String punycode_encode(const U32String &src);

// The code points behind "xn--"; anything malformed comes back decoded as UTF-8 with
// *error left true. error may be null.
U32String punycode_decode(const String &src, bool *error = nullptr);

// The same with the file-name escape layer applied before encoding and removed after decoding.
String punycode_encodefilename(const U32String &src);
U32String punycode_decodefilename(const String &src);

} // End of namespace Common

#endif
