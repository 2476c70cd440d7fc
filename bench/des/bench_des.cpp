// The keypad's DES against OpenSSL's on the same machine in the same run: one
// block encryption (des_enc vs DES_ecb_encrypt) and one key preparation
// (des_key, both directions, vs DES_set_key_unchecked).  Each encryption
// feeds the next, so neither side can be hoisted out of the loop.  After the
// runs the ratios ours / OpenSSL's are printed (below 1: ours is faster).
#include <openssl/des.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <unistd.h>

#include "des/qlxdes.h"

namespace {

const uint8_t kKey[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

void BM_des_enc(benchmark::State &state) {
  des_ctx dc;
  des_key(&dc, kKey);
  uint8_t block[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  for (auto _ : state) {
    des_enc(&dc, block);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 8);
}
BENCHMARK(BM_des_enc);

void BM_openssl_DES_ecb_encrypt(benchmark::State &state) {
  DES_cblock key;
  std::memcpy(key, kKey, 8);
  DES_key_schedule ks;
  DES_set_key_unchecked(&key, &ks);
  DES_cblock block = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  for (auto _ : state) {
    DES_ecb_encrypt(&block, &block, &ks, DES_ENCRYPT);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 8);
}
BENCHMARK(BM_openssl_DES_ecb_encrypt);

void BM_des_key(benchmark::State &state) {
  uint8_t key[8];
  std::memcpy(key, kKey, 8);
  des_ctx dc;
  for (auto _ : state) {
    des_key(&dc, key);
    benchmark::DoNotOptimize(dc);
    key[0] = static_cast<uint8_t>(dc.ek[0]);
  }
}
BENCHMARK(BM_des_key);

void BM_openssl_DES_set_key_unchecked(benchmark::State &state) {
  DES_cblock key;
  std::memcpy(key, kKey, 8);
  DES_key_schedule ks;
  for (auto _ : state) {
    DES_set_key_unchecked(&key, &ks);
    benchmark::DoNotOptimize(ks);
    key[0] = static_cast<uint8_t>(ks.ks[0].deslong[0]);
  }
}
BENCHMARK(BM_openssl_DES_set_key_unchecked);

// Keeps the time per iteration of every run, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    // The median when repetitions were asked for, else the one run.
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        ns_[name] = run.GetAdjustedCPUTime();
        have_median_[name] = true;
      } else if (run.run_type == Run::RT_Iteration && !have_median_[name]) {
        ns_[name] = run.GetAdjustedCPUTime();
      }
    }
  }
  void print_ratio(const char *what, const std::string &ours, const std::string &theirs) const {
    auto a = ns_.find(ours);
    auto b = ns_.find(theirs);
    if (a == ns_.end() || b == ns_.end() || b->second <= 0) return;
    std::printf("%-34s %8.2f ns vs %8.2f ns  ratio ours/OpenSSL %.3f (%s)\n", what, a->second, b->second,
                a->second / b->second, a->second <= b->second ? "ours at least as fast" : "OpenSSL faster");
  }

 private:
  std::map<std::string, double> ns_;
  std::map<std::string, bool> have_median_;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.print_ratio("des_enc / DES_ecb_encrypt", "BM_des_enc", "BM_openssl_DES_ecb_encrypt");
  reporter.print_ratio("des_key / DES_set_key_unchecked", "BM_des_key", "BM_openssl_DES_set_key_unchecked");
  benchmark::Shutdown();
  return 0;
}
