#pragma once

// The runs behind one figure of a benchmark. A failed run (a negative value) is kept out of the
// figure and counted, so that it can never sort first and become the median, and every report
// says how many runs the figure stands on: "median of 5 (1 failed)".
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace BenchSupport {

template<typename T>
class Runs
{
public:
    void add(T value)
    {
        if (value < 0)
            ++m_failed;
        else
            m_ok.push_back(value);
    }
    int count() const { return int(m_ok.size()) + m_failed; }
    int failed() const { return m_failed; }
    // -1 when every run failed.
    T median() const
    {
        if (m_ok.empty())
            return T(-1);
        std::vector<T> sorted = m_ok;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    T worst() const { return m_ok.empty() ? T(-1) : *std::max_element(m_ok.begin(), m_ok.end()); }
    T best() const { return m_ok.empty() ? T(-1) : *std::min_element(m_ok.begin(), m_ok.end()); }
    double mean() const
    {
        double total = 0;
        for (T v : m_ok)
            total += double(v);
        return m_ok.empty() ? -1 : total / double(m_ok.size());
    }
    // "median of 5 (0 failed)"
    std::string medianOf() const
    {
        char text[64];
        std::snprintf(text, sizeof text, "median of %d (%d failed)", count(), m_failed);
        return text;
    }

private:
    std::vector<T> m_ok;
    int m_failed = 0;
};

} // namespace BenchSupport
