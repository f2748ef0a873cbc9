// The typed-in kind's dialogue written with the C library's stdio, scanf
// ("%lf") and printf("%5.2f"): the peer that bench/run_benchmarks.sh times
// simpson against on the same input. Its texts are ASCII stand-ins of the
// same lengths; only its speed is compared.
//
//   stdio_dialogue [statements | buffered]
//
// statements (the default): every output statement ends with fflush, as each
// of the dialogue's statements ends with its flush. stdio's fflush delivers on
// every kind of descriptor, where simpson's flush delivers only to a terminal
// and leaves files and pipes to its 128-byte blocks. buffered: no fflush, so
// stdio's own buffering, 4 KiB on a pipe, decides every delivery.

#include <cstdio>
#include <cstring>

#include "bench/plain_simpson.h"

namespace {

bool flushEachStatement = true;

void EndStatement() {
  if (flushEachStatement) std::fflush(stdout);
}

double TypedIn(double x) {
  std::printf("x=%5.2f  y=", x);
  EndStatement();
  double y = 0.0;
  if (std::scanf("%lf", &y) != 1) y = 0.0;
  return y;
}

int ReadDivisions() {
  int n = 0;
  if (std::scanf("%d", &n) != 1) n = 0;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "buffered") == 0) flushEachStatement = false;
  std::printf("Definite integral (Simpson)\r\n\r\nChoose the integrand\r\n");
  std::printf("[0] type y for each x\r\n[1] y=x^2\r\n[2] y=sin x\r\nWhich [0-2] ? ");
  EndStatement();
  ReadDivisions();
  std::printf("Interval [a b] ? ");
  EndStatement();
  double a = 0.0;
  double b = 0.0;
  if (std::scanf("%lf %lf", &a, &b) != 2) a = b = 0.0;
  std::printf("\r\nHow many (even) divisions (0 ends) [n] ? ");
  EndStatement();
  for (int n = ReadDivisions(); n >= 1; n = ReadDivisions()) {
    std::printf("S=%.5f\r\n\r\nHow many divisions (0 ends) [n] ? ", PlainSimpson(n, a, b, TypedIn));
    EndStatement();
  }
  return 0;
}
