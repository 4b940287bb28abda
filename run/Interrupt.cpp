#include "run/Interrupt.h"

namespace tarnwick::run {

namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t pending = 0;

extern "C" void NoteSignal(int signal) { pending = signal; }

}  // namespace

InterruptGuard::InterruptGuard() {
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a read waiting for an answer returns at once
  for (int i = 0; i < 3; ++i) {
    sigaction(kSignals[i], &action, &previous_[i]);
    // A signal the program was told to ignore (nohup) stays ignored.
    if (previous_[i].sa_handler == SIG_IGN) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previousSizeLimit_);
}

InterruptGuard::~InterruptGuard() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  sigaction(SIGXFSZ, &previousSizeLimit_, nullptr);
}

int PendingInterrupt() { return pending; }
void ClearInterrupt() { pending = 0; }

}  // namespace tarnwick::run
