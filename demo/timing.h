// Timing for the benchmarks: medians of workloads run alternating, side by
// side in one session, so that a drift of the machine hits all of them alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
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

// The median of each workload, run alternating, one after the other in each
// round, after one warm-up run of each.
inline std::vector<double> SideBySide(int runs, const std::vector<std::function<void()>>& work) {
  std::vector<std::vector<double>> times(work.size());
  for (const auto& w : work) w();
  for (int i = 0; i < runs; ++i)
    for (size_t k = 0; k < work.size(); ++k) times[k].push_back(Milliseconds(work[k]));
  std::vector<double> medians;
  for (const auto& t : times) medians.push_back(Median(t));
  return medians;
}
