#include "ui/template/template_lines.h"

#include "common/sjis.h"
#include "common/text.h"
#include "frame/pattern.h"
#include "frame/report.h"
#include "platform/file.h"
#include "store/text_field.h"
#include "ui/template/macro_text.h"

namespace zabu::ui {

namespace {

constexpr int kFatalMailFileOpen = 12;
constexpr int kFatalWrite = 42;

bool is_selector(const std::string& line) { return !line.empty() && line[0] == '['; }

// Selector words end at a blank or a newline only; a tab is part of the word.
bool is_blank(char c) { return c == ' ' || c == '\n'; }

// The selector's To and To BBS patterns; a missing second word is "*".
void selector_words(const std::string& line, std::string& to_pattern, std::string& bbs_pattern) {
    std::size_t i = 1;
    auto word = [&]() {
        while (i < line.size() && is_blank(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        return line.substr(start, i - start);
    };
    to_pattern = word();
    bbs_pattern = word();
    if (bbs_pattern.empty()) bbs_pattern = "*";
}

// DOS text mode: each line feed is written as CR LF.
std::string dos_text(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (char c : s) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

}  // namespace

void write_lines(platform::FileSystem& files, const TemplateContext& ctx,
                 const std::vector<std::string>& lines, const std::string& path, WriteMode mode) {
    platform::File f(files);
    int e = mode == WriteMode::kCreate ? f.create_new(path) : f.open_append(path);
    if (e != 0) frame::fatal_error(kFatalMailFileOpen);
    std::string text = lines_text(ctx, lines);
    // A failed write takes back what it wrote: no torn header is left behind
    // to be read as the message's start.
    if (mode == WriteMode::kCreate) {
        if (f.write_at(0, text.data(), text.size()) != static_cast<long>(text.size())) {
            f.close();
            files.remove(path);
            frame::fatal_error(kFatalWrite);
        }
    } else if (platform::file_append_whole(f, text) != 0) {
        frame::fatal_error(kFatalWrite);
    }
}

std::string lines_text(const TemplateContext& ctx, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (is_selector(line)) break;
        // Header lines such as $Z run to several lines: the larger limit keeps a
        // long subject whole.
        text += dos_text(template_expand(ctx, line, kTitleTextMax) + "\n");
    }
    return text;
}

std::string signature_text(const TemplateContext& ctx) {
    return lines_text(ctx, signature_select(ctx, ctx.cfg.mail_signature));
}

std::vector<std::string> signature_select(const TemplateContext& ctx,
                                          const std::vector<std::string>& lines) {
    std::string to = store::field_get(ctx.record.to);
    std::string to_bbs = store::field_get(ctx.record.to_bbs);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!is_selector(lines[i])) continue;
        std::string to_pattern, bbs_pattern;
        selector_words(lines[i], to_pattern, bbs_pattern);
        if (!frame::pattern_match(to_pattern, to) || !frame::pattern_match(bbs_pattern, to_bbs))
            continue;
        std::vector<std::string> block;
        for (std::size_t j = i + 1; j < lines.size() && !is_selector(lines[j]); ++j)
            block.push_back(lines[j]);
        return block;
    }
    std::vector<std::string> block;
    for (const std::string& line : lines) {
        if (is_selector(line)) break;
        block.push_back(line);
    }
    return block;
}

void append_signature(platform::FileSystem& files, const TemplateContext& ctx,
                      const std::string& path) {
    write_lines(files, ctx, signature_select(ctx, ctx.cfg.mail_signature), path,
                WriteMode::kAppend);
}

void send_lines(const TemplateContext& ctx, const std::vector<std::string>& lines,
                const TextSender& send) {
    for (const std::string& line : lines) send(template_expand(ctx, line, kTitleTextMax) + "\n");
}

std::string list_line_expand(const TemplateContext& ctx, std::string_view format) {
    constexpr std::size_t kListColumns = 79;
    std::string line;
    if (format.empty()) {
        const store::IndexRecord& r = ctx.record;
        line =
            string_printf("%5u %c%-4.4s%5u %-6.6s %-6.6s %-6.6s %s %s", unsigned{r.message_number},
                          r.type ? r.type : ' ', status_letters(r.status).c_str(), unsigned{r.size},
                          store::field_get(r.to).c_str(), store::field_get(r.from).c_str(),
                          store::field_get(r.to_bbs).c_str(), store::field_get(r.date_text).c_str(),
                          store::field_get(r.subject).c_str());
        line = line.substr(0, width_cut_len(line, kLineTextMax));
    } else {
        line = template_expand(ctx, format, kLineTextMax);
    }
    return width_cut(line, kListColumns);
}

}  // namespace zabu::ui
