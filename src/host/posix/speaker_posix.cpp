/*
 * Sounds a tone as the terminal's bell, whatever frequency and length are asked.
 */
#include "host/posix/speaker_posix.h"

namespace arealist {

void PosixSpeaker::tone(int, int) {
  terminal_.bell();
}

}  // namespace arealist
