// What a save in progress leaves to undo should the program end half-way: the fresh file that
// has not yet replaced the old one (to be removed), or the old bytes of a file rewritten in
// place (to be written back). The save records it here before it touches anything; a handler
// of a signal that ends the program undoes it before the program goes, so that whatever ends
// it, no temporary file remains and the old file is whole.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>

namespace kalvor::unfinished_save {

// The fresh file `name` in the directory open as `directory` is to be removed if the program
// ends now. The directory must stay open until Disarm.
void ArmRemoval(int directory, const char* name);

// The file open as `fd` is being rewritten: its first `count` bytes were `bytes` and its length
// was `size`. The bytes must stay alive until Disarm.
void ArmRestore(int fd, const char* bytes, std::size_t count, off_t size);

// The save is over (done, or undone by the save itself).
void Disarm();

// Undoes what is armed, if anything; async-signal-safe, for the handlers of ending signals.
void UndoFromSignalHandler();

// Writes `count` old `bytes` back at the start of the file open as `fd` and cuts it to its old
// `size`: the undoing of a rewrite, by the save itself or from a handler. Async-signal-safe.
// False when a write fails (the bytes up to there are written back).
bool WriteBack(int fd, const char* bytes, std::size_t count, off_t size);

// Holds back the signals that end a program (all but the synchronous faults) for its lifetime,
// over a step that must not be cut in two: creating a file and recording it.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace kalvor::unfinished_save
