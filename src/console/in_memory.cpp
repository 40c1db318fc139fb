// The console in memory, for an exercise: the shell run on keys held in
// memory, what it writes kept (console.h).
//
// The keys are put in the input buffer at once, so reading never waits and
// the end of the buffer is the end of input; FlushOutput keeps what is
// written. The rest of the console works as on a pipe.
#include <cstring>

#include "console/console.h"
#include "console/streams.h"

namespace tavin {

void ConsoleStartInMemory(const unsigned char* input, int count) {
  FlushOutput();  // what was written before goes where it was going
  console.in_memory = true;
  console.written_used = 0;
  int kept = count < kBufferSize ? (count < 0 ? 0 : count) : kBufferSize;
  if (kept > 0) memcpy(console.input, input, kept);
  console.input_next = 0;
  console.input_end = kept;
}

int ConsoleInputLeft() {
  return console.input_end - console.input_next;
}

const unsigned char* ConsoleWritten(int* length) {
  FlushOutput();
  *length = console.written_used;
  return console.written;
}

void ConsoleEndInMemory() {
  console.output_used = 0;
  console.written_used = 0;
  console.input_next = console.input_end = 0;
  console.in_memory = false;
  console.input_ended = false;  // the keys in memory ended, not the real input
}

}  // namespace tavin
