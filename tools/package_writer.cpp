#include "tools/package_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <zlib.h>

#include "common/product_files.h"
#include "host/replace_file.h"
#include "shell_and_registry/link_table.h"
#include "package/format/member_name.h"
#include "package/format/package_format.h"
#include "package/format/package_span.h"
#include "tools/code_page.h"
#include "tools/host_file.h"
#include "tools/interrupt_cleanup.h"
#include "tools/member_compressor.h"

namespace {

// Reads exactly size bytes of path from offset, within the size it had when the members were
// listed as plain files. O_NONBLOCK: a FIFO put there since gives a short read at once instead of
// waiting for a writer.
bool ReadRange(const std::string& path, uint64_t offset, size_t size, unsigned char* bytes,
               std::string* error) {
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        *error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    if (offset != 0 && lseek(descriptor, off_t(offset), SEEK_SET) < 0) {
        *error = "cannot read " + path + ": " + strerror(errno);
        close(descriptor);
        return false;
    }
    return ReadAndClose(descriptor, path, bytes, size, error);
}

// Sends written data on to the disk while the rest is compressed, so that the fsync before the
// rename has little left to wait for.
void StartWriteBack(int fd, uint64_t offset, uint64_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
    sync_file_range(fd, off64_t(offset), off64_t(size), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd, (void)offset, (void)size;
#endif
}

struct Member {
    std::string path;
    std::string name; // in the installer's code page
    size_t size = 0;
    size_t firstJob = 0; // where its pieces start among the pool's jobs
};

// Whether the member's one job makes its whole stream: with --best always, and with zlib for a
// member of one block, so that a small member is one piece to hand over and write, not three.
bool WholeStream(const Member& member, bool smallest) {
    return smallest || BlockCount(member.size) == 1;
}

// What one job makes: a block's deflate data, or the member's whole stream.
struct Piece {
    std::vector<unsigned char> bytes;
    unsigned long adler = 1; // of the block's input
    unsigned long crc = 0;   // of bytes
    bool done = false;       // under Pool's lock
};

struct Job {
    Member* member;
    size_t block;
    Piece piece;
};

// Writes the members' streams in directory order. Pieces that are ready one after another go out
// in one writev, so thousands of small members don't cost a system call each, and the disk's
// write-back is started every kWriteBackStep bytes rather than for every member.
class StreamWriter {
public:
    StreamWriter(int fd, uint64_t start) : fd_(fd), written_(start), writtenBack_(start) {}

    // Takes a piece, written and let go of at a flush; false when a flush failed.
    bool Add(std::vector<unsigned char> bytes) {
        bytes_ += bytes.size();
        if (!bytes.empty())
            pending_.push_back(std::move(bytes));
        return (pending_.size() < kMostPieces && bytes_ < kGatherBytes) || Flush();
    }

    // Writes every piece taken; false with errno set when the file takes less.
    bool Flush() {
        std::vector<iovec> pieces;
        for (std::vector<unsigned char>& piece : pending_)
            pieces.push_back({piece.data(), piece.size()});
        for (size_t first = 0; first < pieces.size();) {
            int count = int(std::min(pieces.size() - first, kMostPieces));
            ssize_t put = writev(fd_, &pieces[first], count);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            for (size_t done = size_t(put); done > 0;) {
                size_t step = std::min(done, pieces[first].iov_len);
                pieces[first].iov_base = static_cast<unsigned char*>(pieces[first].iov_base) + step;
                pieces[first].iov_len -= step;
                done -= step;
                if (pieces[first].iov_len == 0)
                    ++first;
            }
        }
        pending_.clear();
        written_ += bytes_;
        bytes_ = 0;
        if (written_ - writtenBack_ >= kWriteBackStep) {
            StartWriteBack(fd_, writtenBack_, written_ - writtenBack_);
            writtenBack_ = written_;
        }
        return true;
    }

private:
    static constexpr size_t kMostPieces = 1024; // the least IOV_MAX a system may have
    static constexpr uint64_t kGatherBytes = 4u << 20;
    // Small enough that the fsync before the rename finds little still to write.
    static constexpr uint64_t kWriteBackStep = 4u << 20;
    int fd_;
    uint64_t written_;
    uint64_t writtenBack_;
    std::vector<std::vector<unsigned char>> pending_;
    uint64_t bytes_ = 0;
};

// Every block of every member is a job on one queue, so that all threads stay busy until the last
// block whatever the members' sizes. A thread reads its block (and the 32 KiB before it, the
// block's dictionary) from the member's file and compresses it; the writer takes the pieces in
// directory order. A thread takes jobs only while the jobs from the writer's next one to them
// come to at most kAheadPerThread blocks per thread, each job counted as its input and
// kJobOverhead more: memory stays bounded whatever the members' sizes, and thousands of small
// members may wait for the writer while one large block is compressed. Small jobs in a row are
// claimed and handed over together, up to a block's worth, and the writer takes every piece that
// is ready at once, so that neither side takes the lock for every small member. With --best, a job
// is a whole member, which libdeflate takes at once; the largest go first to keep the tail short.
class Pool {
public:
    Pool(std::vector<Member>* members, bool smallest, unsigned threads)
        : smallest_(smallest),
          aheadBytes_(uint64_t(threads) * kAheadPerThread * (kBlockSize + kJobOverhead)) {
        size_t jobCount = 0;
        for (const Member& member : *members)
            jobCount += smallest ? 1 : BlockCount(member.size);
        jobs_.reserve(jobCount);
        for (Member& member : *members) {
            size_t count = smallest ? 1 : BlockCount(member.size);
            for (size_t i = 0; i < count; ++i)
                jobs_.push_back({&member, i, {}});
        }
        if (smallest)
            std::stable_sort(jobs_.begin(), jobs_.end(), [](const Job& a, const Job& b) {
                return a.member->size > b.member->size;
            });
        weightBefore_.reserve(jobs_.size() + 1);
        weightBefore_.push_back(0);
        for (size_t i = 0; i < jobs_.size(); ++i) {
            const Job& job = jobs_[i];
            size_t start = job.block * kBlockSize;
            size_t length =
                smallest ? job.member->size : std::min(kBlockSize, job.member->size - start);
            weightBefore_.push_back(weightBefore_.back() + length + kJobOverhead);
        }
        for (size_t i = jobs_.size(); i-- > 0;)
            if (jobs_[i].block == 0)
                jobs_[i].member->firstJob = i;
        for (unsigned t = 0; t < threads; ++t)
            threads_.emplace_back([this] { Work(); });
    }

    // Takes the job's piece, waiting for it only with wait; false when it is not ready yet or
    // the run has failed (failed() tells which). Called by the writer alone.
    bool Take(size_t job, Piece* piece, bool wait) {
        if (job >= readyFrom_ && job < readyEnd_ && !failed_) {
            *piece = std::move(jobs_[job].piece);
            ++takenHere_;
            // While threads wait for room they hear of every piece taken, else of a quarter of
            // the room at a time; one that starts to wait just after this look hears at the
            // latest when the writer next takes the lock.
            if (waitingForRoom_ > 0 ||
                weightBefore_[takenHere_] - weightBefore_[takenTold_] >= aheadBytes_ / 4) {
                std::lock_guard<std::mutex> hold(lock_);
                TellTaken();
            }
            return true;
        }
        std::unique_lock<std::mutex> hold(lock_);
        TellTaken();
        if (wait) {
            awaited_ = job;
            pieceDone_.wait(hold, [&] { return jobs_[job].piece.done || failed_; });
            awaited_ = kNone;
        }
        if (failed_ || !jobs_[job].piece.done)
            return false;
        // Pieces done now stay done and no thread touches them again: the writer takes those
        // that follow without the lock.
        readyFrom_ = job + 1;
        for (readyEnd_ = readyFrom_; readyEnd_ < jobs_.size() && jobs_[readyEnd_].piece.done;)
            ++readyEnd_;
        *piece = std::move(jobs_[job].piece);
        ++takenHere_;
        TellTaken();
        return true;
    }

    bool failed() const { return failed_; }

    void Fail(const std::string& problem) {
        std::lock_guard<std::mutex> hold(lock_);
        if (!failed_)
            failure_ = problem;
        failed_ = true;
        pieceDone_.notify_all();
        room_.notify_all();
    }

    // Joins the threads; the first failure, or empty.
    std::string Finish() {
        for (std::thread& thread : threads_)
            thread.join();
        return failure_;
    }

private:
    static constexpr size_t kAheadPerThread = 4;
    // What a waiting piece costs besides its bytes: its records and the allocator's share.
    static constexpr size_t kJobOverhead = 1024;
    // The most a thread claims at once: a block's worth of small jobs.
    static constexpr uint64_t kClaimWeight = kBlockSize + kJobOverhead;
    static constexpr size_t kNone = size_t(-1);

    // Under lock_: whether the next job may start, or there is none left to start.
    bool HasRoom() const {
        return next_ >= jobs_.size() || smallest_ || next_ == taken_ ||
               weightBefore_[next_ + 1] - weightBefore_[taken_] <= aheadBytes_;
    }

    // Under lock_: what the writer has taken counts as room from now on.
    void TellTaken() {
        taken_ = takenHere_;
        takenTold_ = takenHere_;
        if (waitingForRoom_ > 0 && HasRoom())
            room_.notify_one();
    }

    // The job's piece, or false when it failed (and the pool with it).
    bool Compress(size_t index, std::vector<unsigned char>* input, Piece* piece) {
        const Job& job = jobs_[index];
        const Member& member = *job.member;
        std::string problem;
        if (smallest_) {
            input->resize(member.size);
            if (!ReadRange(member.path, 0, member.size, input->data(), &problem)) {
                Fail(problem);
                return false;
            }
            piece->bytes = CompressMemberSmallest(input->data(), member.size);
            std::vector<unsigned char>().swap(*input);
        } else {
            size_t start = job.block * kBlockSize;
            size_t length = std::min(kBlockSize, member.size - start);
            size_t primed = PrimedSize(start);
            input->resize(primed + length);
            if (!ReadRange(member.path, start - primed, primed + length, input->data(), &problem)) {
                Fail(problem);
                return false;
            }
            CompressedBlock block = CompressBlockAt(input->data() + primed, length, primed,
                                                    start + length == member.size);
            piece->adler = block.adler;
            if (WholeStream(member, false))
                piece->bytes = JoinBlocks({std::move(block)}, member.size);
            else
                piece->bytes = std::move(block.deflate);
        }
        piece->crc = crc32_z(0, piece->bytes.data(), piece->bytes.size());
        piece->done = true;
        return true;
    }

    // The next jobs to compress, [*first, *end), once there is room for them; false when none
    // is left or the run has failed. Any waiting thread may take the jobs that room was made
    // for, so one is woken at a time, and it wakes the next while room is left.
    bool Claim(size_t* first, size_t* end) {
        std::unique_lock<std::mutex> hold(lock_);
        if (!HasRoom()) {
            ++waitingForRoom_;
            room_.wait(hold, [&] { return HasRoom() || failed_; });
            --waitingForRoom_;
        }
        if (failed_ || next_ >= jobs_.size()) {
            // The others waiting end too.
            room_.notify_all();
            return false;
        }
        *first = next_++;
        while (next_ < jobs_.size() &&
               weightBefore_[next_ + 1] - weightBefore_[*first] <= kClaimWeight && HasRoom())
            ++next_;
        *end = next_;
        if (waitingForRoom_ > 0 && HasRoom())
            room_.notify_one();
        return true;
    }

    void Work() {
        std::vector<unsigned char> input;
        std::vector<Piece> pieces;
        for (size_t first, end; Claim(&first, &end);) {
            pieces.assign(end - first, Piece());
            for (size_t i = first; i < end; ++i) {
                try {
                    if (!Compress(i, &input, &pieces[i - first]))
                        return;
                } catch (const std::bad_alloc&) {
                    return Fail("not enough memory to compress " + jobs_[i].member->path);
                } catch (const std::exception& problem) {
                    return Fail(problem.what());
                }
            }
            std::lock_guard<std::mutex> hold(lock_);
            for (size_t i = first; i < end; ++i)
                jobs_[i].piece = std::move(pieces[i - first]);
            if (awaited_ >= first && awaited_ < end)
                pieceDone_.notify_one();
        }
    }

    bool smallest_;
    uint64_t aheadBytes_;
    std::vector<Job> jobs_;
    std::vector<uint64_t> weightBefore_; // of the jobs before each, and of all at the end
    std::vector<std::thread> threads_;
    // The writer's own: how many jobs it has taken, how many of them the threads know of, and
    // a stretch of jobs it knows are done.
    size_t takenHere_ = 0;
    size_t takenTold_ = 0;
    size_t readyFrom_ = 0;
    size_t readyEnd_ = 0;
    std::mutex lock_;
    // Under lock_ from here on.
    std::condition_variable pieceDone_;       // the writer waits for the job it is to write next
    std::condition_variable room_;            // threads wait for room ahead of the writer
    size_t next_ = 0;                         // the first job no thread has claimed
    size_t taken_ = 0;                        // the first job the writer has not taken
    size_t awaited_ = kNone;                  // the job the writer waits for
    std::atomic<unsigned> waitingForRoom_{0}; // read outside lock_ as a hint
    std::atomic<bool> failed_{false};
    std::string failure_;
};

// What is known of one member source before any is taken: its file's status and its name's.
// Only what the checks need of its status is kept: for thousands of members the records are
// many pages that have to be filled in.
struct SourceCheck {
    int error = 0; // of stat, or 0
    bool plainFile = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string nameProblem; // why the name can't be a member's, or empty
    size_t folded = 0;       // a hash of the name as Windows compares it
};

// Every member source checked, and its member's record filled in, on several threads: thousands
// of small files would otherwise keep the pool waiting for one thread's stat calls and code page
// conversions.
std::vector<SourceCheck> CheckEach(const PackOptions& options, unsigned threads,
                                   std::vector<Member>* members) {
    const std::vector<MemberSource>& sources = options.members;
    std::vector<SourceCheck> checks(sources.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < sources.size();) {
            SourceCheck& check = checks[i];
            Member& member = (*members)[i];
            struct stat info;
            if (stat(sources[i].path.c_str(), &info) != 0) {
                check.error = errno;
            } else {
                check.plainFile = S_ISREG(info.st_mode);
                check.device = info.st_dev;
                check.inode = info.st_ino;
                member.size = size_t(info.st_size);
            }
            member.path = sources[i].path;
            check.nameProblem = MemberNameProblem(sources[i].name, options.codePage, &member.name);
            check.folded = std::hash<std::u32string>()(FoldedName(sources[i].name));
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads && t * 256 < sources.size(); ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return checks;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The output as it is now, when it is a file that exists: writing it must not replace an input.
bool OutputStatus(const std::string& outputPath, struct stat* info) {
    if (outputPath == "-")
        return fstat(STDOUT_FILENO, info) == 0 && S_ISREG(info->st_mode);
    return stat(outputPath.c_str(), info) == 0;
}

std::string OutputName(const std::string& outputPath) {
    return outputPath == "-" ? "standard output" : "the output " + outputPath;
}

// Why the output would replace the stub or a member list, or empty.
std::string OutputOverInput(const PackOptions& options) {
    struct stat output, input;
    if (!OutputStatus(options.outputPath, &output))
        return std::string();
    if (stat(options.stubPath.c_str(), &input) == 0 && SameFile(output, input))
        return OutputName(options.outputPath) + " is the stub " + options.stubPath +
               "; writing it would replace the stub";
    for (const std::string& list : options.lists)
        if (stat(list.c_str(), &input) == 0 && SameFile(output, input))
            return OutputName(options.outputPath) + " is the member list " + list +
                   "; writing it would replace the list";
    return std::string();
}

// The members listed in options, each checked and measured; false with error set on the first
// that can't be taken.
bool ListMembers(const PackOptions& options, uint64_t stubSize, unsigned threads,
                 std::vector<Member>* members, std::string* error) {
    std::vector<SourceCheck> checks = CheckEach(options, threads, members);
    struct stat output;
    bool outputExists = OutputStatus(options.outputPath, &output);
    // The members before each by their names' hashes; only names of the same hash are compared.
    std::unordered_multimap<size_t, size_t> names(options.members.size());
    uint64_t total = stubSize;
    for (size_t i = 0; i < options.members.size(); ++i) {
        const MemberSource& source = options.members[i];
        const SourceCheck& check = checks[i];
        auto where = [&] { return source.line.empty() ? std::string() : source.line + ": "; };
        if (!check.nameProblem.empty()) {
            *error = where() + "member name \"" + source.name + "\" (" + source.path +
                     "): " + check.nameProblem;
            return false;
        }
        auto same = names.equal_range(check.folded);
        if (std::any_of(same.first, same.second,
                        [&](const std::pair<const size_t, size_t>& earlier) {
                            return FoldedName(options.members[earlier.second].name) ==
                                   FoldedName(source.name);
                        })) {
            *error = where() + "member name \"" + source.name + "\" (" + source.path +
                     ") is given twice; Windows names ignore letter case";
            return false;
        }
        names.emplace(check.folded, i);
        if (check.error != 0) {
            *error = where() + "cannot open " + source.path + ": " + strerror(check.error);
            return false;
        }
        if (!check.plainFile) {
            *error = where() + "cannot read " + source.path + ": not a plain file";
            return false;
        }
        if (outputExists && check.device == output.st_dev && check.inode == output.st_ino) {
            *error = where() + OutputName(options.outputPath) + " is the member " + source.path +
                     "; writing it would replace that member";
            return false;
        }
        total += (*members)[i].size;
        if (total > kMaxFileSize) {
            *error = where() + "the members up to " + source.path + " already make more than 2 GiB";
            return false;
        }
    }
    return true;
}

// A stub that is a PE image gets the CheckSum that signing would rewrite written as zero, the
// value the installer's check counts it as in a signed file. A signed stub is refused: its table
// would lie inside the package, where no signer looks for it.
bool PrepareStub(const std::string& path, std::vector<unsigned char>* stub, std::string* error) {
    SignatureFields fields = FindSignatureFields(stub->data(), stub->size());
    if (!fields.found)
        return true;
    if (fields.certificateOffset != 0 || fields.certificateSize != 0) {
        *error = "the stub " + path +
                 " is signed; sign the installer made from an unsigned stub instead";
        return false;
    }
    WriteLE32(stub->data() + fields.checkSumAt, 0);
    return true;
}

// Why stub can't be an installer's stub, a program the installer runs as, or empty when it can.
std::string StubProblem(const std::vector<unsigned char>& stub) {
    static const char* const kPrograms[] = {"MZ", "\x7f"
                                                  "ELF"};
    if (stub.empty())
        return "is empty";
    for (const char* magic : kPrograms)
        if (stub.size() >= strlen(magic) && memcmp(stub.data(), magic, strlen(magic)) == 0)
            return std::string();
    return "is not a program: a Windows executable (beginning \"MZ\") or a POSIX build's ELF "
           "file is expected";
}

// The installer, written to out: the stub, the members as the pool compresses them, the
// directory and the trailer. False with error set by the step that failed, or left empty when a
// write did.
bool WriteInstaller(int out, const PackOptions& options, const std::vector<unsigned char>& stub,
                    unsigned threads, std::vector<Member>* members, std::string* error) {
    Pool pool(members, options.smallest, threads);

    // The stub's record first, then one per member in data order.
    std::vector<unsigned char> directory(kEntrySize * (members->size() + 1));
    PackageEntry stubEntry = {0, uint32_t(stub.size()), uint32_t(stub.size()), 0, {}};
    strncpy(stubEntry.name, kStubRecordName, kNameSize);
    EncodeEntry(stubEntry, directory.data());
    bool written = WriteAll(out, stub.data(), stub.size());
    int writeError = written ? 0 : errno;
    uLong crc = crc32_z(0, stub.data(), stub.size());
    uint64_t offset = stub.size();
    uint64_t tail = directory.size() + kTrailerSize;
    StreamWriter writer(out, offset);
    // Each member's stream is its pieces in order: with zlib, the header, each block's deflate
    // data and the Adler-32 of all of them; with --best, one piece that is the whole stream.
    auto add = [&](std::vector<unsigned char> bytes, unsigned long bytesCrc) {
        if (offset + bytes.size() + tail > kMaxFileSize) {
            pool.Fail("the installer would be 2 GiB or more");
            return false;
        }
        crc = crc32_combine(crc, bytesCrc, z_off_t(bytes.size()));
        offset += bytes.size();
        return writer.Add(std::move(bytes));
    };
    for (size_t i = 0; i < members->size() && written; ++i) {
        const Member& member = (*members)[i];
        uint64_t start = offset;
        bool whole = WholeStream(member, options.smallest);
        size_t pieces = whole ? 1 : BlockCount(member.size);
        if (!whole) {
            std::vector<unsigned char> header(kZlibHeader, kZlibHeader + sizeof kZlibHeader);
            written = add(header, crc32_z(0, header.data(), header.size()));
        }
        unsigned long adler = 1;
        for (size_t block = 0; block < pieces && written; ++block) {
            size_t job = member.firstJob + block;
            // What is ready goes out before waiting for more.
            Piece piece;
            if (!pool.Take(job, &piece, false) &&
                (pool.failed() || !(written = writer.Flush()) || !pool.Take(job, &piece, true))) {
                written = false;
                break;
            }
            size_t length = std::min(kBlockSize, member.size - block * kBlockSize);
            adler = block == 0 ? piece.adler : adler32_combine(adler, piece.adler, z_off_t(length));
            written = add(std::move(piece.bytes), piece.crc);
        }
        if (written && !whole) {
            std::vector<unsigned char> trailer(4);
            WriteAdlerTrailer(adler, trailer.data());
            written = add(trailer, crc32_z(0, trailer.data(), trailer.size()));
        }
        if (!written)
            break;
        if (options.progress)
            fprintf(stderr, "\rtrawlix-pack: packing: %zu of %zu members", i + 1, members->size());
        PackageEntry entry = {
            uint32_t(start), uint32_t(offset - start), uint32_t(member.size), 0, {}};
        memcpy(entry.name, member.name.data(), member.name.size());
        EncodeEntry(entry, directory.data() + kEntrySize * (i + 1));
    }
    if (written)
        written = writer.Flush();
    writeError = written ? 0 : errno;
    if (!written)
        pool.Fail("cannot write " + options.outputPath + ": " + strerror(writeError));
    std::string failure = pool.Finish();
    if (options.progress)
        fprintf(stderr, "\n");
    if (!failure.empty()) {
        *error = failure;
        return false;
    }

    unsigned char trailer[kTrailerSize] = {};
    crc = crc32_z(crc, directory.data(), directory.size());
    crc = crc32_z(crc, trailer, 4);
    WriteLE32(trailer + 4, uint32_t(crc));
    return WriteAll(out, directory.data(), directory.size()) &&
           WriteAll(out, trailer, kTrailerSize) &&
           (out == STDOUT_FILENO || (fchmod(out, 0755) == 0 && fsync(out) == 0));
}

} // namespace

std::string MemberNameProblem(const std::string& name, unsigned codePage, std::string* encoded) {
    const char* notBare = "not a bare Windows file name (no \\ / : <>\"|?*, controls, device "
                          "names, or a dot or blank at the end)";
    if (name.find('\0') != std::string::npos)
        return notBare;
    std::string problem;
    if (!EncodeName(codePage, name, encoded, &problem))
        return problem;
    if (encoded->size() >= kNameSize)
        return "longer than 31 bytes in code page " + std::to_string(codePage) + " (" +
               std::to_string(encoded->size()) + ")";
    char field[kNameSize] = {};
    memcpy(field, encoded->data(), encoded->size());
    return IsSafeMemberName(field) ? std::string() : notBare;
}

std::vector<std::string> MissingTargets(const std::vector<std::string>& names) {
    std::set<std::u32string> present;
    for (const std::string& name : names)
        present.insert(FoldedName(name));
    std::vector<std::string> named;
    for (size_t i = 0; i < kLinkCount; ++i)
        named.push_back(kLinkTable[i].targetName);
    // The uninstall entry's command is the install directory's uninstaller.
    named.push_back(kUninstallerFile);
    std::vector<std::string> missing;
    for (const std::string& name : named)
        if (present.insert(FoldedName(name)).second)
            missing.push_back(name);
    return missing;
}

bool CreatePackage(const PackOptions& options, std::string* error) {
    std::vector<unsigned char> stub;
    if (!ReadPlainFile(options.stubPath, &stub, error))
        return false;
    std::string stubProblem = StubProblem(stub);
    if (!stubProblem.empty()) {
        *error = "the stub " + options.stubPath + " " + stubProblem;
        return false;
    }
    PackageSpan span;
    if (FindPackage(stub.data(), stub.size(), &span)) {
        *error = "the stub " + options.stubPath +
                 " is an installer already (it holds a package); give the bare stub it was made "
                 "from";
        return false;
    }
    *error = OutputOverInput(options);
    if (!error->empty())
        return false;
    if (!PrepareStub(options.stubPath, &stub, error))
        return false;
    unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
    threads = threads == 0 ? 1 : threads;
    std::vector<Member> members(options.members.size());
    if (!ListMembers(options, stub.size(), threads, &members, error))
        return false;
    if (!options.allowMissingTargets) {
        std::vector<std::string> names;
        for (const MemberSource& source : options.members)
            names.push_back(source.name);
        std::vector<std::string> missing = MissingTargets(names);
        if (!missing.empty()) {
            std::string list;
            for (const std::string& name : missing)
                list += (list.empty() ? "" : ", ") + name;
            *error = "the payload lacks " + list +
                     ", which the installer's links or uninstall entry name; "
                     "--allow-missing-targets packs it all the same";
            return false;
        }
    }

    // Standard output is written as it goes; a failure there is told by the exit status.
    if (options.outputPath == "-") {
        if (WriteInstaller(STDOUT_FILENO, options, stub, threads, &members, error))
            return true;
        if (error->empty())
            *error = "cannot write standard output: " + std::string(strerror(errno));
        return false;
    }
    // Written beside the output and renamed over it: never a link to follow or a file to empty.
    bool filled = false;
    int status = ReplaceHostFile(options.outputPath, [&](int out) {
        filled = true;
        RemoveOnSignal(out);
        return WriteInstaller(out, options, stub, threads, &members, error);
    });
    KeepOnSignal();
    if (status == 0)
        return true;
    if (!filled)
        *error = "cannot create " + options.outputPath + ": " + strerror(status);
    else if (error->empty())
        *error = "cannot write " + options.outputPath + ": " + strerror(status);
    return false;
}
