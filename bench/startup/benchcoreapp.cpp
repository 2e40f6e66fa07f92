// The bare QCoreApplication program that nerovia-cli --help is measured against: an application
// object and one line of usage on standard output, nothing else.

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::fputs("Usage: bench_coreapp\n", stdout);
    return 0;
}
