// Archives beyond one machine: drawings from a list, shards, the report's digests and runs
// resumed with --skip-done, the tool run as a program.
#include "tests/support/rewrite_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// status is the exit code, or -1 where the shell did not exit by itself; err is what was written
// on standard error, kept for the messages of failed checks.
struct Ran {
    int status = -1;
    std::string err;
};

// stravikon-batch ARGUMENTS in `dir` (a shell line: redirections may follow).
Ran batch_in(const std::filesystem::path& dir, const std::string& arguments)
{
    const std::filesystem::path err = dir / ".err";
    // The redirection of standard error comes after the arguments, so these may end in a
    // redirection of their own, such as `< LIST` or `> STDOUT`. A run that hangs is ended by
    // timeout after 120 seconds and shows as status 124, which no test expects.
    const std::string command =
        "cd '" + dir.string() + "' && timeout 120 '" STRAVIKON_BATCH "' " + arguments + " 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    Ran run;
    // system() gives a wait status, not an exit code: the code must be taken out of it, and only
    // where the shell exited normally.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = read_bytes(err);
    // Removed so that the directory holds only what the test and the run put there.
    std::filesystem::remove(err);
    return run;
}

// The digest comes from the system's sha256sum, so the program's digests are held against an
// independent implementation. The file is given on standard input, which keeps its name out of the
// output: the first 64 characters are the digest in hexadecimal. On failure the result is a word
// that cannot equal a digest.
std::string sha256(const std::filesystem::path& path)
{
    const std::string command = "sha256sum < '" + path.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char digest[65] = {};
    const bool read = pipe != nullptr && std::fread(digest, 1, 64, pipe) == 64;
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    return read ? std::string(digest, 64) : std::string("unreadable");
}

// The string value of `key` in a report line, still escaped as JSON writes it; "null" for null.
std::string field(const std::string& line, const std::string& key)
{
    // The quotes and the colon are part of what is searched for, so a key that merely ends in
    // `key` does not match. The first match in the text is taken.
    const std::string quoted = "\"" + key + "\":";
    const std::size_t at = line.find(quoted);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t from = at + quoted.size();
    if (line.compare(from, 4, "null") == 0) {
        return "null";
    }
    // `from` stands on the opening quote, so the value starts one further on. A backslash takes
    // the character after it along: in \"a\\\"b\" the inner quote does not end the value, and the
    // result is a\\\"b, still escaped.
    std::size_t end = from + 1;
    while (end < line.size() && line[end] != '"') {
        end += line[end] == '\\' ? 2u : 1u;
    }
    return line.substr(from + 1, end - from - 1);
}

// The lines without their newlines. A newline at the very end opens no further line, while an
// empty line inside is kept: \"a\\n\\nb\\n\" gives a, an empty line and b. A last line without a
// newline, as a killed run may leave, is given too.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The drawings a report names, in its order.
std::vector<std::string> drawings_of(const std::string& report)
{
    std::vector<std::string> names;
    for (const std::string& line : lines_of(report)) {
        if (line.find("\"summary\":true") == std::string::npos) {
            names.push_back(field(line, "drawing"));
        }
    }
    return names;
}

// One row of six entries in the order of LayerRow: WALLS, DASHED, 1 become walls-new, hidden, 3. A
// drawing on layer OTHER is met by no row and stays as it is.
const std::string walls_template = dos_lines({"WALLS", "DASHED", "1", "walls-new", "hidden", "3"});

// A small R12 drawing; `n` makes each one's bytes its own, `layer` decides whether a row applies.
std::string drawing(int n, const std::string& layer = "WALLS")
{
    // Group 8 carries the layer and group 10 the line's first X coordinate, which is where `n`
    // goes: drawing(4) has 4.0 there.
    return dos_lines({"  0", "SECTION", "  2", "ENTITIES", "  0", "LINE", "  8", layer, " 10", std::to_string(n) + ".0",
                      "  0", "ENDSEC", "  0", "EOF"});
}

// Tells whether a file was written again even where its bytes came out the same: a file put in its
// place has another inode, and one written in place has a later modification time.
struct Stamp {
    ino_t inode = 0;
    long long mtime_ns = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stamp(const std::filesystem::path& path)
{
    // The word struct is needed because a function has the same name. Zeroed first, so a path that
    // stat cannot read gives inode 0 and time 0.
    struct stat info {};
    ::stat(path.c_str(), &info);
    return {info.st_ino, static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

// Each list is read twice, once as a named file and once from standard input, in a fresh
// directory. The report's order of drawings shows what was taken: the operand X.DXF first, then
// the list's entries in their own order, with a directory replaced by the drawings found in it.
TEST(Archive, FilesFromTakesLinesCrLfOrNulPathsAfterTheOperands)
{
    struct Case {
        const char* what;
        std::string list;
        const char* flags;
        std::vector<std::string> expected; // after the operand X.DXF
    };
    // The first list has an empty line, which must give no drawing. The third needs its length
    // spelled out, as a literal would otherwise end at its first NUL: 12 + 1 bytes for the first
    // name, 5 + 1 for a.dxf and 3 + 1 for sub make 23.
    const std::vector<Case> cases = {
        {"lines", "a.dxf\nsub\n\nb.dxf\n", "-r", {"a.dxf", "sub/s1.dxf", "sub/s2.DXF", "b.dxf"}},
        {"CR LF, no last newline", "b.dxf\r\na.dxf", "", {"b.dxf", "a.dxf"}},
        {"NUL, a newline in a name",
         std::string("new\nline.dxf\0a.dxf\0sub\0", 23),
         "-r --null",
         {"new\\u000aline.dxf", "a.dxf", "sub/s1.dxf", "sub/s2.DXF"}},
    };
    for (const Case& c : cases) {
        for (const bool from_stdin : {false, true}) {
            ScratchDir dir;
            write_bytes(dir / "T.TMP", walls_template);
            for (const char* name : {"X.DXF", "a.dxf", "b.dxf", "new\nline.dxf"}) {
                write_bytes(dir / name, drawing(1));
            }
            std::filesystem::create_directory(dir / "sub");
            write_bytes(dir / "sub" / "s1.dxf", drawing(2));
            write_bytes(dir / "sub" / "s2.DXF", drawing(3));
            write_bytes(dir / "LIST", c.list);
            // The two forms also cover the two ways to write the option: its value as the next
            // argument, and its value after an equals sign.
            const std::string list = from_stdin ? "--files-from - < LIST" : "--files-from=LIST";
            const Ran run =
                batch_in(dir.path(), std::string("check -q --report R ") + c.flags + " T.TMP X.DXF " + list);
            EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
            std::vector<std::string> expected = {"X.DXF"};
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
            EXPECT_EQ(drawings_of(read_bytes(dir / "R")), expected) << c.what << (from_stdin ? " (stdin)" : "");
        }
    }
    ScratchDir dir;
    write_bytes(dir / "T.TMP", walls_template);
    // A list that cannot be opened ends with status 1; the three calls after it are refused as
    // command lines with status 2.
    EXPECT_EQ(batch_in(dir.path(), "check T.TMP --files-from NONE").status, 1);
    EXPECT_EQ(batch_in(dir.path(), "check T.TMP X.DXF --null").status, 2);
    // NONE is missing here too, yet the status is 2 and not 1: that -o - does not go with a list
    // is found before the list matters.
    EXPECT_EQ(batch_in(dir.path(), "apply -o - T.TMP --files-from NONE").status, 2);
    // The drawing and the list would both be read from standard input, which can serve only one of
    // them.
    EXPECT_EQ(batch_in(dir.path(), "apply -o OUT T.TMP - --files-from - < /dev/null").status, 2);
}

// The list is a FIFO that the test holds open after the first name, so the program cannot have
// seen the list's end when A.DXF turns up in the report. One job and two jobs are both tried.
TEST(Archive, TheFirstDrawingsOfAListAreDoneWhileTheRestIsStillToCome)
{
    for (const char* jobs : {"-j 1", "-j 2"}) {
        ScratchDir dir;
        write_bytes(dir / "T.TMP", walls_template);
        write_bytes(dir / "A.DXF", drawing(1));
        write_bytes(dir / "B.DXF", drawing(2));
        ASSERT_EQ(::mkfifo((dir / "LIST").c_str(), 0600), 0);
        const std::string command = "cd '" + dir.path().string() + "' && timeout 60 '" STRAVIKON_BATCH "' check -q " +
                                    jobs + " --files-from LIST --report R T.TMP 2>/dev/null";
        // Runs on a thread of its own because system() returns only at the program's end, while
        // the test must go on to feed the list.
        std::thread run([&] { std::system(command.c_str()); });
        // Opening a FIFO for writing waits until a reader has opened it, so from here on the
        // program is reading the list.
        std::FILE* list = std::fopen((dir / "LIST").c_str(), "w");
        ASSERT_NE(list, nullptr);
        std::fputs("A.DXF\n", list);
        // Without the flush the name would stay in the stdio buffer until the close, and the
        // program would wait for it in vain.
        std::fflush(list);
        // The first drawing's line comes while the list is still open.
        bool told = false;
        // At most 1000 waits of 10 ms, about ten seconds. The result is only noted here and
        // checked after the list is closed and the thread joined, so that a late program still
        // gets its end of list.
        for (int wait = 0; wait < 1000 && !told; ++wait) {
            told = read_bytes(dir / "R").find("\"drawing\":\"A.DXF\"") != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::fputs("B.DXF\n", list);
        std::fclose(list);
        run.join();
        EXPECT_TRUE(told) << jobs;
        EXPECT_EQ(drawings_of(read_bytes(dir / "R")), (std::vector<std::string>{"A.DXF", "B.DXF"})) << jobs;
    }
}

TEST(Archive, AListLongerThanAnArgumentListHoldsIsReadWhole)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", walls_template);
    const std::string deep = "archive-" + std::string(100, 'x');
    std::filesystem::create_directory(dir / deep);
    std::string list;
    const int drawings = 20000; // 20000 paths of 120 bytes: 2.4 MB, more than ARG_MAX's 2 MB
    const std::string bytes = drawing(0);
    for (int i = 0; i < drawings; ++i) {
        // Counting from 100000 gives all names six digits and so one length: 108 for the
        // directory, 1 for the slash, 6 and 4 make 119, and the NUL makes 120.
        const std::string name = deep + "/" + std::to_string(100000 + i) + ".dxf";
        // Writes 200 drawings for the hundreds and one for the last name, 201 files in all, which
        // is far quicker than 20000. The second name, for one, has no file.
        if (i % 100 == 0 || i == drawings - 1) {
            write_bytes(dir / name, bytes); // the others fail, each named in its place
        }
        list += name + '\0';
    }
    // Holds the test to its purpose: if the names ever get shorter, a list that would fit on a
    // command line fails here instead of passing unnoticed.
    ASSERT_GT(list.size(), std::size_t{2} << 20);
    write_bytes(dir / "LIST", list);
    const Ran run = batch_in(dir.path(), "check -q -0 --files-from LIST --report R T.TMP");
    // The drawings without a file fail, and failed drawings make the status 1, although the list
    // itself was read to its end.
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> names = drawings_of(read_bytes(dir / "R"));
    ASSERT_EQ(names.size(), std::size_t(drawings));
    EXPECT_EQ(names.front(), deep + "/100000.dxf");
    EXPECT_EQ(names.back(), deep + "/" + std::to_string(100000 + drawings - 1) + ".dxf");
    const std::vector<std::string> lines = lines_of(read_bytes(dir / "R"));
    EXPECT_EQ(field(lines.front(), "outcome"), "conforms");
    EXPECT_EQ(field(lines[1], "outcome"), "failed");
    // The last line is the summary, so the last drawing's line is the one before it.
    EXPECT_EQ(field(lines[lines.size() - 2], "outcome"), "conforms");
}

// FNV-1a of 64 bits, as the manual gives it.
std::uint64_t fnv1a(const std::string& bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        // The cast matters for bytes of 128 and above: where char is signed, such a byte would be
        // widened with ones and change the upper 56 bits of the hash too. The product wraps modulo
        // 2 to the 64, as the hash needs.
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

// The same 60 drawings lie in two directories. One is done by a single call that searches the
// directory, the other by four calls, each with a shuffled list of all names and its own shard.
// Both must end with the same bytes.
TEST(Archive, FourShardsOverListsInAnyOrderDoWhatOneCallDoes)
{
    ScratchDir one;
    ScratchDir four;
    std::vector<std::string> names;
    for (const ScratchDir* dir : {&one, &four}) {
        write_bytes(*dir / "T.TMP", walls_template);
        std::filesystem::create_directory(*dir / "d");
    }
    // Every fifth name ends in .DXF, which the directory search must find as well, and every third
    // drawing is on layer OTHER: 20 of the 60 have nothing to translate.
    for (int i = 0; i < 60; ++i) {
        const std::string name = "d/" + std::to_string(i) + (i % 5 == 0 ? ".DXF" : ".dxf");
        names.push_back(name);
        for (const ScratchDir* dir : {&one, &four}) {
            write_bytes(*dir / name, drawing(i, i % 3 == 0 ? "OTHER" : "WALLS"));
        }
    }
    const Ran whole = batch_in(one.path(), "apply -q -j 4 -r --report R T.TMP d");
    ASSERT_EQ(whole.status, 0) << whole.err;

    // A fixed seed, so a failure comes back with the same lists when the test is run again.
    std::mt19937 shuffle(7);
    std::map<std::string, int> shard_of;
    for (int k = 1; k <= 4; ++k) {
        std::vector<std::string> list = names;
        // Each shard gets the names in another order. A share chosen by position in the list would
        // then take some names twice and miss others; a share chosen by the name alone cannot.
        std::shuffle(list.begin(), list.end(), shuffle);
        std::string text;
        for (const std::string& name : list) {
            text += name + "\n";
        }
        write_bytes(four / ("LIST" + std::to_string(k)), text);
        const std::string n = std::to_string(k);
        const Ran run =
            batch_in(four.path(), "apply -q --files-from LIST" + n + " --shard " + n + "/4 --report R" + n + " T.TMP");
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string& name : drawings_of(read_bytes(four / ("R" + n)))) {
            // emplace reports false where an earlier shard already had the name.
            EXPECT_TRUE(shard_of.emplace(name, k).second) << name << " is in two shards";
            // Shards count from 1 and remainders from 0: a name whose hash leaves 2 when divided
            // by 4 belongs to shard 3/4. The hash is taken of the name as the list gives it.
            EXPECT_EQ(fnv1a(name) % 4, std::uint64_t(k - 1)) << name;
        }
    }
    // No name came twice, so an equal count means that none was left out.
    EXPECT_EQ(shard_of.size(), names.size());
    for (const std::string& name : names) {
        EXPECT_EQ(read_bytes(four / name), read_bytes(one / name)) << name;
    }
    // Shard numbers below 1 or above the count, a count of 0, a missing slash, text that is no
    // number and a missing count are all refused as wrong usage.
    for (const char* wrong : {"0/4", "5/4", "1/0", "1", "a/b", "2/"}) {
        EXPECT_EQ(batch_in(four.path(), std::string("check T.TMP d/1.dxf --shard ") + wrong).status, 2) << wrong;
    }
}

// The same three drawings go through a dry run, a run into a directory and a run in place. The
// report's digests are compared with sha256sum over the template, the original bytes and the files
// written, and the dry run's output digests with those of the real runs.
TEST(Archive, TheDigestsAreThoseOfTheTemplateTheDrawingAndTheBytesWritten)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", walls_template);
    // A drawing large enough to go in parts, with the digests made on helper threads.
    const std::string entity = "  0\r\nLINE\r\n  8\r\nWALLS\r\n 10\r\n0.0\r\n";
    std::string large = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
    // Grows the drawing to at least 33 MiB by repeating one whole entity, so it is never cut
    // inside a group.
    while (large.size() < (std::size_t{33} << 20)) {
        large += entity;
    }
    large += "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    // Unlike the small drawing, this one states its version in a header and has a handle (group 5)
    // and a subclass marker (group 100) on its entity.
    const std::string modern =
        dos_lines({"  0", "SECTION", "  2", "HEADER",   "  9", "$ACADVER", "  1", "AC1015", "  0", "ENDSEC",
                   "  0", "SECTION", "  2", "ENTITIES", "  0", "LINE",     "  5", "1F",     "100", "AcDbEntity",
                   "  8", "WALLS",   " 10", "0.0",      "  0", "ENDSEC",   "  0", "EOF"});
    const std::map<std::string, std::string> inputs = {
        {"SMALL.DXF", drawing(4)}, {"LARGE.DXF", large}, {"MODERN.DXF", modern}};
    // `written` gives the file a drawing's result goes to; where it is empty there is no such
    // file, and the loop below keeps the reported digest instead.
    struct Mode {
        const char* what;
        std::string flags;
        std::function<std::filesystem::path(const std::string&)> written; // empty: a dry run
    };
    std::filesystem::create_directory(dir / "out");
    // The dry run must come first: it fills dry_outputs, which the two other modes are compared
    // with.
    const std::vector<Mode> modes = {
        {"dry run", "--dry-run", {}},
        {"output dir", "--output-dir out", [&](const std::string& name) { return dir / "out" / name; }},
        {"in place", "", [&](const std::string& name) { return dir / name; }},
    };
    std::map<std::string, std::string> dry_outputs;
    for (const Mode& mode : modes) {
        // Written afresh for each mode, because a run in place leaves translated drawings behind.
        for (const auto& [name, bytes] : inputs) {
            write_bytes(dir / name, bytes);
        }
        const Ran run =
            batch_in(dir.path(), "apply -q --report R " + mode.flags + " T.TMP SMALL.DXF LARGE.DXF MODERN.DXF");
        ASSERT_EQ(run.status, 0) << mode.what << ": " << run.err;
        write_bytes(dir / "INPUT", "");
        for (const std::string& line : lines_of(read_bytes(dir / "R"))) {
            if (line.find("\"summary\"") != std::string::npos) {
                continue;
            }
            const std::string name = field(line, "drawing");
            // After a run in place the original is gone from its own name, so its bytes are put
            // into a separate file for sha256sum to read.
            write_bytes(dir / "INPUT", inputs.at(name));
            EXPECT_EQ(field(line, "template_sha256"), sha256(dir / "T.TMP")) << mode.what << " " << name;
            EXPECT_EQ(field(line, "input_sha256"), sha256(dir / "INPUT")) << mode.what << " " << name;
            if (!mode.written) {
                dry_outputs[name] = field(line, "output_sha256");
            } else {
                // The bytes written, and those the dry run said it would write.
                EXPECT_EQ(field(line, "output_sha256"), sha256(mode.written(name))) << mode.what << " " << name;
                EXPECT_EQ(field(line, "output_sha256"), dry_outputs[name]) << mode.what << " " << name;
            }
        }
    }
    // The last mode rewrote this file in place; the original must be back before it is used again.
    write_bytes(dir / "SMALL.DXF", drawing(4));
    // With -o - the drawing goes to standard output, so a single stray byte printed there would
    // change the digest.
    const Ran piped = batch_in(dir.path(), "apply -o - --report R T.TMP SMALL.DXF > STDOUT");
    ASSERT_EQ(piped.status, 0) << piped.err;
    // field takes the first match, and the only drawing's line stands before the summary, so the
    // whole report can be given to it.
    EXPECT_EQ(field(read_bytes(dir / "R"), "output_sha256"), sha256(dir / "STDOUT"));
    const Ran checked = batch_in(dir.path(), "check --report R T.TMP SMALL.DXF");
    // check writes no drawing, so there is no output to digest, but the input's digest is still
    // reported.
    EXPECT_EQ(field(read_bytes(dir / "R"), "output_sha256"), "null");
    EXPECT_EQ(field(read_bytes(dir / "R"), "input_sha256"), sha256(dir / "SMALL.DXF"));
}

// Every line of a report whole, its drawings' outcomes by name (the last line for each wins).
std::map<std::string, std::string> outcomes(const std::string& report)
{
    std::map<std::string, std::string> by_name;
    for (const std::string& line : lines_of(report)) {
        EXPECT_EQ(line.back(), '}') << line;
        if (line.find("\"summary\":true") == std::string::npos) {
            // Plain assignment, so a later line replaces an earlier one. A resumed report holds
            // two lines for a drawing done before the kill, and the later one, \"skipped\", is
            // what counts.
            by_name[field(line, "drawing")] = field(line, "outcome");
        }
    }
    return by_name;
}

// An uninterrupted run gives the reference and its duration. In four rounds a fresh copy of the
// input is started, killed part of the way through and resumed from its own report. The drawings
// must end equal to the reference, and those already reported as done must not be written again.
TEST(Archive, ARunKilledAtRandomAndResumedWithSkipDoneEndsAsOneCall)
{
    const int drawings = 300;
    // 400 more lines for each drawing make a run long enough for a kill to fall inside it.
    std::string large_entities;
    for (int i = 0; i < 400; ++i) {
        large_entities += "  0\r\nLINE\r\n  8\r\nWALLS\r\n 10\r\n" + std::to_string(i) + ".0\r\n";
    }
    const auto fill = [&](const ScratchDir& dir) {
        write_bytes(dir / "T.TMP", walls_template);
        std::string list;
        for (int i = 0; i < drawings; ++i) {
            const std::string name = "d" + std::to_string(i) + ".dxf";
            std::string bytes = drawing(i, i % 7 == 0 ? "OTHER" : "WALLS");
            // Inserted before the group code that belongs to ENDSEC, not before the word itself:
            // otherwise codes and values would no longer alternate.
            bytes.insert(bytes.find("  0\r\nENDSEC"), large_entities);
            write_bytes(dir / name, bytes);
            list += name + "\n";
        }
        write_bytes(dir / "LIST", list);
    };
    ScratchDir reference;
    fill(reference);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(batch_in(reference.path(), "apply -q -j 2 --files-from LIST T.TMP").status, 0);
    // The duration on this machine sets the scale for the kills below.
    const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::mt19937 random(20270102);
    int cut_short = 0;
    for (int round = 0; round < 4; ++round) {
        ScratchDir dir;
        fill(dir);
        // Between 5 and 90 percent of the reference's duration: if that took 2 seconds, the kill
        // comes between 0.1 and 1.8 seconds after the start.
        const double after = std::uniform_real_distribution<double>(0.05, 0.9)(random) * whole;
        // Killed, and waited for, so that nothing of it is left when the run is resumed.
        const pid_t child = ::fork();
        // The child becomes the program itself, with no shell or timeout in between, so that
        // SIGKILL hits the program and not a parent that would leave it running.
        if (child == 0) {
            ::freopen("/dev/null", "w", stderr);
            if (::chdir(dir.path().c_str()) == 0) {
                ::execl(STRAVIKON_BATCH, STRAVIKON_BATCH, "apply", "-q", "-j", "2", "--files-from", "LIST", "--report",
                        "R", "T.TMP", static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::duration<double>(after));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string before = read_bytes(dir / "R");
        std::map<std::string, Stamp> finished;
        std::size_t whole_lines = 0;
        for (const std::string& line : lines_of(before)) {
            // A line that ends in a brace counts as finished; one cut off by the kill does not,
            // and its drawing is expected to be done again.
            if (before.size() >= line.size() && !line.empty() && line.back() == '}') {
                ++whole_lines;
                // Taken before the resumed run, so that a drawing written a second time shows by
                // another stamp.
                finished[field(line, "drawing")] = stamp(dir / field(line, "drawing"));
            }
        }
        cut_short += finished.size() < std::size_t(drawings) ? 1 : 0;

        // The one report is both read for what is done and continued with the new lines.
        const Ran resumed = batch_in(dir.path(), "apply -q -j 2 --files-from LIST --skip-done R --report R T.TMP");
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        const std::map<std::string, std::string> ends = outcomes(read_bytes(dir / "R"));
        EXPECT_EQ(ends.size(), std::size_t(drawings));
        for (int i = 0; i < drawings; ++i) {
            const std::string name = "d" + std::to_string(i) + ".dxf";
            // Holds also for a drawing that was already written when the kill came but had no line
            // yet: it is done again and must still come out the same.
            EXPECT_EQ(read_bytes(dir / name), read_bytes(reference / name)) << name;
            const auto done = finished.find(name);
            if (done != finished.end()) {
                EXPECT_EQ(stamp(dir / name), done->second) << name << " was written again";
                EXPECT_EQ(ends.at(name), "skipped") << name;
            } else {
                EXPECT_NE(ends.at(name), "skipped") << name;
            }
        }
        EXPECT_GE(whole_lines, finished.size());
    }
    // If all four kills came too late, nothing was really resumed and the rounds would have shown
    // nothing.
    EXPECT_GT(cut_short, 0) << "no kill came before the run's end";
}

// Four drawings are done into a directory, then one thing is changed for each of three of them.
// Only A, whose input, output and report line are as they were, may be skipped.
TEST(Archive, SkipDoneRedoesWhatChangedAndIgnoresALineCutOff)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", walls_template);
    std::filesystem::create_directory(dir / "out");
    const std::vector<std::string> names = {"A.DXF", "B.DXF", "C.DXF", "D.DXF"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        write_bytes(dir / names[i], drawing(int(i)));
    }
    ASSERT_EQ(batch_in(dir.path(), "apply -q --output-dir out --report R T.TMP A.DXF B.DXF C.DXF D.DXF").status, 0);
    // B's input changes, C's output changes, D's line is cut off by a kill.
    write_bytes(dir / "B.DXF", drawing(10));
    write_bytes(dir / "out" / "C.DXF", drawing(11));
    std::string report = read_bytes(dir / "R");
    const std::size_t d_line = report.find("{\"drawing\":\"D.DXF\"");
    // Keeps the first 40 bytes of D's line and drops the rest with the summary. The name takes up
    // the first 18 bytes, so it can still be read, yet the line must not count as done.
    report = report.substr(0, d_line) + report.substr(d_line, 40);
    write_bytes(dir / "R", report);
    const Stamp a_out = stamp(dir / "out" / "A.DXF");

    const Ran again =
        batch_in(dir.path(), "apply -q --output-dir out --skip-done R --report R T.TMP A.DXF B.DXF C.DXF D.DXF");
    ASSERT_EQ(again.status, 0) << again.err;
    const std::string after = read_bytes(dir / "R");
    // The resumed run cuts the file back to the end of the last whole line and writes on from
    // there, so everything from d_line on belongs to the second run.
    EXPECT_EQ(after.substr(0, d_line), report.substr(0, d_line)); // the lines before stay, the cut one goes
    const std::map<std::string, std::string> ends = outcomes(after.substr(d_line));
    EXPECT_EQ(ends, (std::map<std::string, std::string>{
                        {"A.DXF", "skipped"}, {"B.DXF", "rewritten"}, {"C.DXF", "rewritten"}, {"D.DXF", "rewritten"}}));
    EXPECT_EQ(stamp(dir / "out" / "A.DXF"), a_out);
    // C's input had not changed; the altered output alone must be enough to have it made again.
    EXPECT_NE(read_bytes(dir / "out" / "C.DXF"), drawing(11));

    // Another template: nothing is done as the report says.
    write_bytes(dir / "T2.TMP", dos_lines({"WALLS", "DASHED", "1", "other", "hidden", "3"}));
    // A's drawing and output are as reported, but the report's line was made with T.TMP. The new
    // lines go to R2, so R is only read.
    ASSERT_EQ(batch_in(dir.path(), "apply -q --output-dir out --skip-done R --report R2 T2.TMP A.DXF").status, 0);
    EXPECT_EQ(outcomes(read_bytes(dir / "R2")).at("A.DXF"), "rewritten");
    // A report to resume from that does not exist is a failure, status 1; --skip-done together
    // with check is wrong usage, status 2.
    EXPECT_EQ(batch_in(dir.path(), "apply --skip-done NONE T.TMP A.DXF").status, 1);
    EXPECT_EQ(batch_in(dir.path(), "check --skip-done R T.TMP A.DXF").status, 2);
}

// The report of a killed run at a name that held a symbolic link: the link is replaced by a
// file of the run's own, what it led to is untouched, and the lines of the drawings finished
// are there whole for --skip-done.
TEST(Archive, AKilledRunsReportReplacesALinkAtItsNameAndServesSkipDone)
{
    ScratchDir dir;
    write_bytes(dir / "T.TMP", walls_template);
    write_bytes(dir / "A.DXF", drawing(1));
    write_bytes(dir / "B.DXF", drawing(2));
    write_bytes(dir / "C.DXF", drawing(3));
    write_bytes(dir / "VICTIM", "not the report\n");
    std::filesystem::create_symlink("VICTIM", dir / "R");
    // With a FIFO as its list the run cannot reach its end by itself, so the kill is sure to meet
    // it at work.
    ASSERT_EQ(::mkfifo((dir / "LIST").c_str(), 0600), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::freopen("/dev/null", "w", stderr);
        if (::chdir(dir.path().c_str()) == 0) {
            ::execl(STRAVIKON_BATCH, STRAVIKON_BATCH, "apply", "-q", "--files-from", "LIST", "--report", "R", "T.TMP",
                    static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // Waits until the child has opened the list for reading.
    std::FILE* list = std::fopen((dir / "LIST").c_str(), "w");
    ASSERT_NE(list, nullptr);
    std::fputs("A.DXF\nB.DXF\n", list);
    std::fflush(list);
    // The list stays open: the run waits for more, and is killed there.
    bool told = false;
    for (int wait = 0; wait < 1000 && !told; ++wait) {
        told = read_bytes(dir / "R").find("\"drawing\":\"B.DXF\"") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Closed only once the child is dead: an earlier close would end the list and let the run
    // finish its report. The flush above left nothing in the buffer, so no write goes to a FIFO
    // without a reader.
    std::fclose(list);
    ASSERT_TRUE(told);
    EXPECT_EQ(read_bytes(dir / "VICTIM"), "not the report\n");
    // symlink_status looks at the name itself; status would follow a link and call it a regular
    // file as well.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "R")));
    const std::string killed = read_bytes(dir / "R");
    EXPECT_EQ(drawings_of(killed), (std::vector<std::string>{"A.DXF", "B.DXF"}));
    // The last line is whole, so the resumed run has nothing to cut away and keeps all of these
    // bytes.
    EXPECT_EQ(killed.back(), '\n');
    const Stamp a = stamp(dir / "A.DXF");

    // The FIFO must go first: opening it for writing would wait for a reader that no longer
    // exists.
    std::filesystem::remove(dir / "LIST");
    write_bytes(dir / "LIST", "A.DXF\nB.DXF\nC.DXF\n");
    const Ran resumed = batch_in(dir.path(), "apply -q --files-from LIST --skip-done R --report R T.TMP");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const std::string after = read_bytes(dir / "R");
    EXPECT_EQ(after.substr(0, killed.size()), killed);
    EXPECT_EQ(outcomes(after.substr(killed.size())),
              (std::map<std::string, std::string>{{"A.DXF", "skipped"}, {"B.DXF", "skipped"}, {"C.DXF", "rewritten"}}));
    EXPECT_EQ(stamp(dir / "A.DXF"), a);
    EXPECT_EQ(read_bytes(dir / "VICTIM"), "not the report\n");
}

// A drawing that arrives from the list and is a file of the run (or would be written over
// one) is refused alone, named; the others are done and nothing is written over an input.
TEST(Archive, AListedDrawingThatIsAFileOfTheRunIsRefusedAlone)
{
    // One list with A.DXF and the drawing to be refused, the options that give that drawing its
    // second part in the run, and what must be said of it.
    struct Case {
        const char* what;
        const char* list;    // the list's lines
        const char* options; // before the template
        const char* refused; // the drawing refused, as the report names it
        const char* message; // said of it on standard error
    };
    // A.DXF stands in each list to show that the run goes on. out/B.DXF with --output-dir out
    // would be written to out/B.DXF, over itself. plan.dxf is no file's exact name and fits two
    // when case is ignored, so neither may be picked.
    const Case cases[] = {
        {"the report", "A.DXF\nR\n", "--report R", "R", "is the report R of this run"},
        {"the report by a link", "A.DXF\nLINK\n", "--report R", "LINK", "is the report R of this run"},
        {"the list", "A.DXF\nLIST\n", "--report R", "LIST", "is the file list LIST of this run"},
        {"the template", "A.DXF\nT.TMP\n", "--report R", "T.TMP", "is the template itself"},
        {"its own output", "A.DXF\nout/B.DXF\n", "--output-dir out --report R", "out/B.DXF",
         "is the drawing itself; nothing was written"},
        {"a report it resumes", "A.DXF\nOLD\n", "--skip-done OLD --report R", "OLD",
         "is the report of runs done OLD of this run"},
        {"a name matching several files", "A.DXF\nplan.dxf\n", "--report R", "plan.dxf",
         "matches PLAN.DXF, Plan.dxf, which differ only in case"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_bytes(dir / "T.TMP", walls_template);
        write_bytes(dir / "A.DXF", drawing(1));
        std::filesystem::create_directory(dir / "out");
        write_bytes(dir / "out" / "B.DXF", drawing(2));
        write_bytes(dir / "Plan.dxf", drawing(3));
        write_bytes(dir / "PLAN.DXF", drawing(4));
        // An empty report to resume from: nothing in it is done, so A.DXF is still rewritten.
        write_bytes(dir / "OLD", "");
        std::filesystem::create_symlink("R", dir / "LINK");
        write_bytes(dir / "LIST", c.list);
        const std::string listed = c.list;
        const std::string refused_before = read_bytes(dir / c.refused);
        const Ran run = batch_in(dir.path(), std::string("apply --files-from LIST ") + c.options + " T.TMP");
        // One refused drawing is enough for status 1, even though the other was done and the
        // summary written.
        EXPECT_EQ(run.status, 1) << c.what << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        const std::string report = read_bytes(dir / "R");
        const std::map<std::string, std::string> ends = outcomes(report);
        EXPECT_EQ(ends.at("A.DXF"), "rewritten") << c.what;
        EXPECT_EQ(ends.at(c.refused), "failed") << c.what;
        EXPECT_NE(report.find("\"summary\":true"), std::string::npos) << c.what;
        // The report is written by the run itself, so its bytes, also when read through the link,
        // do change; the other refused names must read as before.
        if (std::string(c.refused) != "R" && std::string(c.refused) != "LINK") {
            EXPECT_EQ(read_bytes(dir / c.refused), refused_before) << c.what;
        }
        EXPECT_EQ(read_bytes(dir / "LIST"), listed) << c.what;
    }
    // With -r, a listed directory is searched, but never into the run's output directory.
    ScratchDir dir;
    write_bytes(dir / "T.TMP", walls_template);
    // The output directory lies inside the listed tree, with a drawing in it as an earlier run
    // might have left. Taken as input, that drawing would appear in the report.
    std::filesystem::create_directories(dir / "tree" / "out");
    write_bytes(dir / "tree" / "A.DXF", drawing(1));
    write_bytes(dir / "tree" / "out" / "OLD.DXF", drawing(2));
    write_bytes(dir / "LIST", "tree\n");
    const Ran run = batch_in(dir.path(), "apply -q -r --files-from LIST --output-dir tree/out --report R T.TMP");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(drawings_of(read_bytes(dir / "R")), (std::vector<std::string>{"tree/A.DXF"}));
}

// --skip-done R --report R adds to R only where R is a file of its own: a symbolic link or a
// file with another name there refuses the run before anything is read or written (a cut-off
// last line stays where it is).
TEST(Archive, AResumedReportThatIsALinkOrHasOtherNamesIsRefused)
{
    for (const bool symbolic : {true, false}) {
        ScratchDir dir;
        write_bytes(dir / "T.TMP", walls_template);
        write_bytes(dir / "A.DXF", drawing(1));
        ASSERT_EQ(batch_in(dir.path(), "apply -q --report REAL T.TMP A.DXF").status, 0);
        // The first run translated the drawing; with the original back, a second run that did any
        // work would show in its bytes.
        write_bytes(dir / "A.DXF", drawing(1));
        // A resumed run would normally cut this tail off, so finding it still there shows that the
        // report was not touched.
        const std::string real = read_bytes(dir / "REAL") + "{\"drawing\":\"A.D"; // cut off by a kill
        write_bytes(dir / "REAL", real);
        if (symbolic) {
            std::filesystem::create_symlink("REAL", dir / "R");
        } else {
            std::filesystem::create_hard_link(dir / "REAL", dir / "R");
        }
        const Ran run = batch_in(dir.path(), "apply --skip-done R --report R T.TMP A.DXF");
        EXPECT_EQ(run.status, 1) << symbolic;
        EXPECT_NE(run.err.find("cannot write the report R"), std::string::npos) << run.err;
        EXPECT_EQ(read_bytes(dir / "REAL"), real) << symbolic;
        // The name is still the kind of link it was. Without --skip-done a symbolic link at the
        // report's name is replaced by a new file; here it must stay.
        EXPECT_EQ(std::filesystem::is_symlink(dir / "R"), symbolic);
        EXPECT_EQ(read_bytes(dir / "A.DXF"), drawing(1)) << symbolic;
    }
}

// The list file is an input: given as an output it refuses the run, naming both.
TEST(Archive, TheListGivenAsAnOutputRefusesTheRun)
{
    // The list is met as an output under its own name, through a symbolic link, under a name that
    // differs in case, and as the file that `new` would write.
    const char* const runs[] = {
        "apply --files-from LIST --report LIST T.TMP",
        "check --files-from LIST --report LINK T.TMP",
        "apply --files-from list --report LIST T.TMP", // found ignoring case
        "new --files-from LIST LIST",
    };
    for (const char* arguments : runs) {
        ScratchDir dir;
        write_bytes(dir / "T.TMP", walls_template);
        write_bytes(dir / "A.DXF", drawing(1));
        write_bytes(dir / "LIST", "A.DXF\n");
        std::filesystem::create_symlink("LIST", dir / "LINK");
        const Ran run = batch_in(dir.path(), arguments);
        EXPECT_EQ(run.status, 1) << arguments;
        EXPECT_NE(run.err.find("(the file list) are the same file; nothing was written"), std::string::npos)
            << arguments << ": " << run.err;
        // The refusal has to come before any output is opened: a report begun too early would have
        // emptied the list, and a run begun too early would have changed A.DXF.
        EXPECT_EQ(read_bytes(dir / "LIST"), "A.DXF\n") << arguments;
        EXPECT_EQ(read_bytes(dir / "A.DXF"), drawing(1)) << arguments;
    }
}

} // namespace
