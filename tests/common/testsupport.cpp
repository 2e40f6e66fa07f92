/*
 * Lets root-only tests find out whether they can run and whether they must.
 */
#include "testsupport.h"

#include <unistd.h>

namespace NeroviaTest {

bool privilegedTestsRequired()
{
    return qEnvironmentVariable("NEROVIA_REQUIRE_NETNS") == QLatin1String("1");
}

bool isRoot()
{
    return geteuid() == 0;
}

} // namespace NeroviaTest
