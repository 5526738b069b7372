// The points of the start-up and the shutdown where a module does its part.
// The program registers each module's steps when it builds the modules; the
// frame runs them at their point, in the order of their order key.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace zabu::session {

struct Station;

enum class StartPoint {
    kSpecialSections,  // after the general sections: keyed by SectionOrder
    kFriendOpen,       // after the environment file's start count is written
    kExternalUsers,    // after the message index is open
    kStationMessages,  // last of the configuration-and-files step
    kEntry,            // start-up done, before the run-mode loop
};

// The special sections in the order they are read; a module's reader or check
// registers at kSpecialSections with its section's key. The frame itself
// reads [color].
namespace section_order {
constexpr int kSelectMessage = 10;
constexpr int kFileServer = 20;
constexpr int kDistributionSwap = 30;
constexpr int kColor = 40;
constexpr int kAccess = 50;
}  // namespace section_order

enum class EndPoint {
    kAnnounce,    // first, while the closing notice shows
    kFilesClose,  // after the environment file is written and closed
};

class RunSteps {
  public:
    using Step = std::function<void(Station&)>;

    // Steps with the same order key run in the order they were registered.
    void at_start(StartPoint point, int order, std::string name, Step step);
    void at_end(EndPoint point, int order, std::string name, Step step);
    void run(StartPoint point, Station& st) const;
    void run(EndPoint point, Station& st) const;
    // The registered names at a point, in running order.
    std::vector<std::string> names(StartPoint point) const;
    std::vector<std::string> names(EndPoint point) const;

  private:
    struct Entry {
        int point;
        int order;
        std::string name;
        Step step;
    };
    void add(std::vector<Entry>& list, Entry e);
    static void run(const std::vector<Entry>& list, int point, Station& st);
    static std::vector<std::string> names(const std::vector<Entry>& list, int point);

    std::vector<Entry> start_;
    std::vector<Entry> end_;
};

}  // namespace zabu::session
