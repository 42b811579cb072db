#ifndef PLATFORM_BINDER_IPCTHREADSTATE_H
#define PLATFORM_BINDER_IPCTHREADSTATE_H

// IPCThreadState: the calling thread's binder state.

namespace android {

class IPCThreadState {
 public:
  static IPCThreadState* self();

  // Sends pending outgoing commands of this thread. Services are local in the
  // stand-in, so nothing is ever pending; the call is counted for tests.
  void flushCommands();
  void joinThreadPool(bool isMain = true);

 private:
  IPCThreadState() {}
};

}  // namespace android

#endif
