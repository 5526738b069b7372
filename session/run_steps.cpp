#include "session/run_steps.h"

#include <algorithm>

namespace zabu::session {

void RunSteps::add(std::vector<Entry>& list, Entry e) {
    // Kept sorted; upper_bound keeps registration order among equal keys.
    auto at = std::upper_bound(list.begin(), list.end(), e, [](const Entry& a, const Entry& b) {
        return a.point != b.point ? a.point < b.point : a.order < b.order;
    });
    list.insert(at, std::move(e));
}

void RunSteps::at_start(StartPoint point, int order, std::string name, Step step) {
    add(start_, {static_cast<int>(point), order, std::move(name), std::move(step)});
}

void RunSteps::at_end(EndPoint point, int order, std::string name, Step step) {
    add(end_, {static_cast<int>(point), order, std::move(name), std::move(step)});
}

void RunSteps::run(const std::vector<Entry>& list, int point, Station& st) {
    for (const Entry& e : list)
        if (e.point == point) e.step(st);
}

void RunSteps::run(StartPoint point, Station& st) const {
    run(start_, static_cast<int>(point), st);
}
void RunSteps::run(EndPoint point, Station& st) const { run(end_, static_cast<int>(point), st); }

std::vector<std::string> RunSteps::names(const std::vector<Entry>& list, int point) {
    std::vector<std::string> out;
    for (const Entry& e : list)
        if (e.point == point) out.push_back(e.name);
    return out;
}

std::vector<std::string> RunSteps::names(StartPoint point) const {
    return names(start_, static_cast<int>(point));
}
std::vector<std::string> RunSteps::names(EndPoint point) const {
    return names(end_, static_cast<int>(point));
}

}  // namespace zabu::session
