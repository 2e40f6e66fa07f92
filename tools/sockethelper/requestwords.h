#ifndef REQUESTWORDS_H
#define REQUESTWORDS_H

// The words of a request, checked before anything is opened.

namespace RequestWords {

/// Interface names as the kernel takes them: 1 to 15 characters, no '/', ':' or blank.
bool isInterfaceName(const char *name);
/// A decimal number from min to max without sign, blank or leading zero.
bool toNumber(const char *text, int min, int max, int *value);

} // namespace RequestWords

#endif // REQUESTWORDS_H
