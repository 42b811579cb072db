// Cost of handling one request datagram on the service thread (parse,
// dispatch to a do-nothing backend, format the reply) and of formatting the
// reports the main loop sends.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "CommandBackend.h"
#include "CommandContext.h"
#include "Reply.h"
#include "RequestHandler.h"

namespace {

// Backend whose every call returns 0 and touches no state, so the timings are the handler's parse,
// dispatch and reply formatting only.
class NullBackend : public CommandBackend {
 public:
  void Lock() override {}
  void Unlock() override {}
  // The comma expression stores 0.1f in the output and then returns 0, so a get request always has
  // a value to put in its reply.
  int GetParam(int, float* value) override { return *value = 0.1f, 0; }
  int SetParam(int, float) override { return 0; }
  int StartCalibration(int, int) override { return 0; }
  void ResetAccelCalibration() override {}
  int DoSinglePoint() override { return 0; }
  int CalHandler(int, int, void*) override { return 0; }
  int ClearCalibrationData() override { return 0; }
  int ReadElement(int, void*, int) override { return 0; }
  int InvalidateElement(int) override { return 0; }
};

// Transmit stub that reports all `length` bytes as sent, so the reply path sees success while
// nothing leaves the process.
int Discard(CommandContext*, int, const sockaddr_in&, const char*, int length) { return length; }

void HandleRequest(benchmark::State& state, const std::string& request) {
  // Set once before the timed loop, so every iteration runs with the same logging setting.
  setenv("PLATFORM_LOG_STDERR", "0", 1);
  CommandContext ctx;
  ctx.transmit = Discard;
  ctx.socket = 1000;
  ctx.client_known = 1;
  NullBackend backend;
  sockaddr_in from{};
  // The context and backend persist across iterations, so each iteration handles the same request
  // against the same state.
  for (auto _ : state) {
    HandleMessage(&ctx, &backend, request.data(), static_cast<int>(request.size()), from);
    // Makes the handler's writes count as observed, so the compiler cannot drop them as dead.
    benchmark::ClobberMemory();
  }
}

void BM_Get(benchmark::State& state) { HandleRequest(state, "get,5"); }
void BM_SetDecimal(benchmark::State& state) { HandleRequest(state, "set,4,25.5"); }
void BM_CalGetMag(benchmark::State& state) { HandleRequest(state, "calGet,3"); }
void BM_LargestRequest(benchmark::State& state) {
  // "get,5" is 5 bytes plus 1019 commas, so the request is 1024 bytes long.
  HandleRequest(state, "get,5" + std::string(1019, ','));
}

void BM_StatusReport(benchmark::State& state) {
  Reply reply;
  for (auto _ : state) {
    FormatStatus(&reply, 1, 3);
    // Marks the formatted length as used, so the formatting inside the loop is not optimized away.
    benchmark::DoNotOptimize(reply.length);
  }
}

void BM_ProgressReport(benchmark::State& state) {
  const float values[6] = {0.5f, 0.7f, 1.1f, 0.35f, 22.5f, 23.233608f};
  Reply reply;
  for (auto _ : state) {
    FormatCalDebug(&reply, 2, values, 6);
    benchmark::DoNotOptimize(reply.length);
  }
}

BENCHMARK(BM_Get);
BENCHMARK(BM_SetDecimal);
BENCHMARK(BM_CalGetMag);
BENCHMARK(BM_LargestRequest);
BENCHMARK(BM_StatusReport);
BENCHMARK(BM_ProgressReport);

}  // namespace

BENCHMARK_MAIN();
