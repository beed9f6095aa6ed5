// Timing for the benchmarks: medians of workloads run alternating, side by
// side in one session, so that a drift of the machine hits all of them alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The median of each workload, after one warm-up run of each.
inline std::vector<double> Alternating(int runs, const std::vector<std::function<void()>>& work) {
  std::vector<std::vector<double>> times(work.size());
  for (const auto& w : work) w();
  for (int i = 0; i < runs; ++i)
    for (size_t w = 0; w < work.size(); ++w) times[w].push_back(Milliseconds(work[w]));
  std::vector<double> medians;
  for (const auto& t : times) medians.push_back(Median(t));
  return medians;
}

inline std::pair<double, double> SideBySide(int runs, const std::function<void()>& a,
                                            const std::function<void()>& b) {
  const auto m = Alternating(runs, {a, b});
  return {m[0], m[1]};
}
