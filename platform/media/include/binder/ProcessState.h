#ifndef PLATFORM_BINDER_PROCESSSTATE_H
#define PLATFORM_BINDER_PROCESSSTATE_H

// ProcessState: the process's binder state. Callbacks from services (for
// example an OMX observer's messages) are only delivered once the process has
// started its binder thread pool; until then they wait, as on a handset.

#include <utils/RefBase.h>

namespace android {

class ProcessState : public virtual RefBase {
 public:
  static sp<ProcessState> self();

  void startThreadPool();
  bool isThreadPoolStarted() const;
  void setThreadPoolMaxThreadCount(size_t) {}

 private:
  ProcessState();
  ~ProcessState() override;
  friend class sp<ProcessState>;
};

}  // namespace android

#endif
