#include "requestwords.h"

#include <cstring>
#include <net/if.h>

namespace RequestWords {

bool isInterfaceName(const char *name)
{
    const size_t len = std::strlen(name);
    if (len == 0 || len >= IF_NAMESIZE)
        return false;
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c <= ' ' || c >= 0x7f || c == '/' || c == ':')
            return false;
    }
    return true;
}

bool toNumber(const char *text, int min, int max, int *value)
{
    const size_t len = std::strlen(text);
    if (len == 0 || len > 9 || (text[0] == '0' && len > 1))
        return false;
    long long v = 0;
    for (size_t i = 0; i < len; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    if (v < min || v > max)
        return false;
    *value = int(v);
    return true;
}

} // namespace RequestWords
