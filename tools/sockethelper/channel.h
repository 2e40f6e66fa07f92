#ifndef CHANNEL_H
#define CHANNEL_H

// The socket pair to the program that started the helper: its standard input, one message a
// request or answer.

#include <cstddef>

namespace Channel {

constexpr int Fd = 0;
/// A request is short; anything that does not fit is refused, not cut.
constexpr size_t RequestMax = 64;

bool isSeqpacketSocket(int fd);
/// One message, with the descriptor fd (when not -1) passed along.
bool send(const char *text, int fd = -1);
/// Messages left unread when the helper exits would reset the connection and take the answer
/// with it: they are read and dropped (a bounded number of them).
void drain();
/// The last answer of a request: every capability is given up first.
bool answer(const char *text, int fd = -1);
/// Answers "refused ERRNO TEXT" or "failed ERRNO TEXT"; both return 1, the exit code.
int refuse(int error, const char *text);
int fail(int error, const char *what);

} // namespace Channel

#endif // CHANNEL_H
