#include <algorithm>
#include <cmath>
#include <html_view/view/table_widths.hpp>
#include <limits>

namespace html_view::view::table_widths {

namespace {

// Percentages past 100 % in all are cut down, the later columns first.
std::vector<double> percentages(const std::vector<Column>& columns) {
    std::vector<double> out(columns.size(), 0);
    double left = 100;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].kind != Kind::Percent || !(columns[i].percent > 0))
            continue;
        out[i] = std::min(double(columns[i].percent), left);
        left -= out[i];
    }
    return out;
}

double widest(const Column& c) {
    return double(std::max(c.min, c.max));
}

double sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

// Whole pixels that add up as the fractions do: each edge rounded, not each width.
std::vector<int> rounded(const std::vector<double>& widths) {
    std::vector<int> out(widths.size(), 0);
    double edge = 0;
    long previous = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        edge += widths[i];
        const long next = std::lround(edge);
        out[i] = int(next - previous);
        previous = next;
    }
    return out;
}

// Beyond this a table's width is not worked out further.
constexpr int max_width = std::numeric_limits<int>::max() / 2;

} // namespace

int auto_table_width(const std::vector<Column>& columns, int available) {
    const std::vector<double> pct = percentages(columns);
    double min_sum = 0;
    double max_sum = 0;
    double other_max = 0;
    double pct_sum = 0;
    double wanted = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        min_sum += columns[i].min;
        max_sum += widest(columns[i]);
        if (pct[i] > 0) {
            pct_sum += pct[i];
            wanted = std::max(wanted, widest(columns[i]) * 100 / pct[i]);
        } else {
            other_max += widest(columns[i]);
        }
    }
    // The columns without a percentage have what the percentages leave.
    if (pct_sum > 0 && other_max > 0)
        wanted = pct_sum < 100 ? std::max(wanted, other_max * 100 / (100 - pct_sum))
                               : std::numeric_limits<double>::infinity();
    const double width = std::min(double(available), std::max(max_sum, wanted));
    return int(std::lround(std::min(std::max(min_sum, width), double(max_width))));
}

std::vector<int> distribute(const std::vector<Column>& columns, int width) {
    const std::size_t n = columns.size();
    const std::vector<double> pct = percentages(columns);
    const double target = width;
    // The four guesses, each column at least as wide in a later one: min-content; percentage
    // columns at their share; columns with a width at that width; every column at its
    // max-content width.
    std::vector<double> guesses[4];
    for (auto& g : guesses)
        g.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Column& c = columns[i];
        const double min = c.min;
        const double share = pct[i] > 0 ? std::max(min, target * pct[i] / 100) : min;
        guesses[0][i] = min;
        guesses[1][i] = share;
        guesses[2][i] = pct[i] > 0 ? share : c.kind == Kind::Fixed ? widest(c) : min;
        guesses[3][i] = pct[i] > 0 ? share : widest(c);
    }
    std::vector<double> out = guesses[0];
    if (target <= sum(guesses[0]))
        return rounded(out);
    // Between two guesses every column moves the same part of the way.
    for (std::size_t g = 1; g < 4; ++g) {
        const double low = sum(guesses[g - 1]);
        const double high = sum(guesses[g]);
        if (target <= high) {
            const double t = high > low ? (target - low) / (high - low) : 1;
            for (std::size_t i = 0; i < n; ++i)
                out[i] = guesses[g - 1][i] + t * (guesses[g][i] - guesses[g - 1][i]);
            return rounded(out);
        }
    }
    // Wider than every column's content: the excess goes to the columns without a width in
    // proportion to their content, else to the fixed ones by their widths, else to the
    // percentage ones by their percentages.
    out = guesses[3];
    const double excess = target - sum(out);
    const auto share_out = [&](auto takes, auto weight) {
        double total = 0;
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (takes(i)) {
                total += weight(i);
                ++count;
            }
        if (count == 0)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (takes(i))
                out[i] += total > 0 ? excess * weight(i) / total : excess / double(count);
        return true;
    };
    const auto by_content = [&](std::size_t i) { return guesses[3][i]; };
    if (!share_out([&](std::size_t i) { return pct[i] == 0 && columns[i].kind != Kind::Fixed; },
                   by_content) &&
        !share_out([&](std::size_t i) { return pct[i] == 0; }, by_content))
        share_out([&](std::size_t i) { return pct[i] > 0; }, [&](std::size_t i) { return pct[i]; });
    return rounded(out);
}

} // namespace html_view::view::table_widths
