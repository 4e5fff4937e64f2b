// Reading a previous-generation acquisition file of 32 channels, 10 minutes at 512 Hz
// (about 39 MB), alone and with the block built from it, beside reading the same
// file's bytes into memory. The file is written
// into a temporary directory when the program starts and removed when it ends.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "orv/orv_acq_data.h"
#include "vala/vala_nacq_file.h"

namespace {

constexpr unsigned channels = 32;
constexpr unsigned rate = 512;
constexpr unsigned samples = 10 * 60 * rate;

class Test_File {
public:
    Test_File()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-nacq-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        dir_ = pattern;
        path_ = dir_ + "/32ch-10min.nacq";

        std::string header = "[global]\nsampling_rate=" + std::to_string(rate) +
                             "\nnumber_of_channels=" + std::to_string(channels) +
                             "\nnumber_of_samples=" + std::to_string(samples) +
                             "\ntimestamp_sec=1273671930\ntimestamp_usec=0\nrange=10";
        for (unsigned c = 1; c < channels; ++c)
            header += ", 10";
        header += "\ncompressed=false\n[orvel]\ntemp_degC=21.5\n";
        header.push_back('\0');

        std::vector<float> block(size_t{channels} * samples);
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned s = 0; s < samples; ++s)
                block[size_t{c} * samples + s] = std::sin(0.001f * float(s) * float(c + 1));
        std::ofstream out(path_, std::ios::binary);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * sizeof(float)));
        if (!out)
            std::abort();
        size_ = static_cast<int64_t>(header.size() + block.size() * sizeof(float));
    }
    ~Test_File()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }
    int64_t size() const { return size_; }

private:
    std::string dir_;
    std::string path_;
    int64_t size_ = 0;
};

const Test_File& test_file()
{
    static const Test_File file;
    return file;
}

void BM_ReadFileBytes(benchmark::State& state)
{
    const Test_File& file = test_file();
    for (auto _ : state) {
        const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
        auto bytes = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(file.size()));
        size_t have = 0;
        while (have < static_cast<size_t>(file.size())) {
            const ssize_t got = ::read(fd, bytes.get() + have, static_cast<size_t>(file.size()) - have);
            if (got <= 0)
                std::abort();
            have += static_cast<size_t>(got);
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes.get());
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

void BM_ReadNacqFile(benchmark::State& state)
{
    const Test_File& file = test_file();
    for (auto _ : state) {
        const Vala_NACQ_File nacq(file.path(), 0);
        benchmark::DoNotOptimize(nacq.samples());
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_ReadNacqFile)->Unit(benchmark::kMillisecond);

// The viewer's whole read: the file and the block of 4 detector and 28 analogue channels.
void BM_ReadNacqBlock(benchmark::State& state)
{
    const Test_File& file = test_file();
    for (auto _ : state) {
        const Vala_NACQ_File nacq(file.path(), 0);
        const ORV_ACQ_Data block(nacq, 4, 0.0f);
        benchmark::DoNotOptimize(block.number_of_samples());
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_ReadNacqBlock)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
