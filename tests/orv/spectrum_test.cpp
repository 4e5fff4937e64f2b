#include "orv/orv_fft.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "cdr_bytes.h"
#include "error_text.h"
#include "orv/orv_marshal_demarshal.h"

namespace {

using Floats = std::vector<float>;
using Lines = std::vector<std::string>;

using orv_test::error_text;

// A filter whose amplitude spectrum is level at every bin: an impulse of height
// level * N / 2 over N samples.
ORV_FFT_Filter flat(size_t n, unsigned rate, float level)
{
    Floats x(n, 0.0f);
    x[0] = level * static_cast<float>(n) / 2.0f;
    ORV_FFT_Filter f;
    f.fft(x, rate);
    return f;
}

ORV_Spectrum spectrum_of(std::initializer_list<float> levels, unsigned rate = 16)
{
    ORV_Spectrum s;
    for (float level : levels)
        s.psd(flat(8, rate, level), true);
    return s;
}

template <class T>
orv_test::Bytes bytes_of(const T& object)
{
    ORV_Output_CDR out;
    object.marshal(out);
    return orv_test::cdr_bytes(out);
}

template <class T>
T read_back(const orv_test::Bytes& bytes)
{
    ORV_Input_CDR in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    T object;
    object.demarshal(in, 25);
    return object;
}

TEST(Spectrum, Identity)
{
    const ORV_Spectrum s;
    const ORV_PSD p;
    EXPECT_EQ("spectrum", s.class_name());
    EXPECT_EQ("psd", p.class_name());
    EXPECT_EQ(ORV_Spectrum::static_class_name(), s.class_name());
    EXPECT_EQ(ORV_PSD::static_class_name(), p.class_name());
    EXPECT_EQ(25u, s.version());
    EXPECT_EQ(25u, p.version());
    EXPECT_EQ(0u, s.count());
    EXPECT_TRUE(s.values().empty());
    EXPECT_TRUE(p.spectra.empty());
    std::unique_ptr<ORV_Object> made(p.create());
    EXPECT_EQ("psd", made->class_name());
}

TEST(Spectrum, AddsFilterSpectraAndAverages)
{
    ORV_Spectrum s = spectrum_of({1, 2, 6});
    EXPECT_EQ(3u, s.count());
    EXPECT_EQ(2.0f, s.df());
    ASSERT_EQ(5u, s.values().size());
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_NEAR(9.0f, s.values()[k], 1e-5) << k;
        EXPECT_NEAR(3.0f, s.average()[k], 1e-5) << k;
    }
    s.psd(flat(8, 16, 4), false); // a reset
    EXPECT_EQ(1u, s.count());
    EXPECT_NEAR(4.0f, s.average()[2], 1e-5);
}

TEST(Spectrum, MergingKeepsTheWeights)
{
    ORV_Spectrum three = spectrum_of({1, 1, 1});
    const ORV_Spectrum two = spectrum_of({6, 6});
    three.psd(two, true);
    EXPECT_EQ(5u, three.count());
    EXPECT_NEAR(3.0f, three.average()[1], 1e-5); // (3 + 12) / 5

    ORV_Spectrum fresh;
    fresh.psd(two, true); // nothing held yet: a copy
    EXPECT_EQ(2u, fresh.count());
    EXPECT_EQ(two.values(), fresh.values());
    fresh.psd(three, false);
    EXPECT_EQ(5u, fresh.count());
}

TEST(Spectrum, RefusesSpectraOfAnotherShape)
{
    ORV_Spectrum s = spectrum_of({1, 1});
    const Floats before = s.values();
    const std::string filter_text = "void ORV_Spectrum::psd(const ORV_FFT_Filter&, const bool& _add)";
    const std::string spectrum_text = "void ORV_Spectrum::psd(const ORV_Spectrum&, const bool& _add)";
    EXPECT_EQ(filter_text, error_text<std::invalid_argument>([&] { s.psd(flat(16, 32, 1), true); })); // 9 values
    EXPECT_EQ(filter_text, error_text<std::invalid_argument>([&] { s.psd(flat(8, 32, 1), true); }));  // df 4
    EXPECT_EQ(spectrum_text, error_text<std::invalid_argument>([&] { s.psd(spectrum_of({1}, 32), true); }));
    ORV_Spectrum longer;
    longer.psd(flat(16, 32, 1), false); // df 2 as well, but 9 values
    EXPECT_EQ(spectrum_text, error_text<std::invalid_argument>([&] { s.psd(longer, true); }));
    EXPECT_EQ(2u, s.count());
    EXPECT_EQ(before, s.values());
}

TEST(Spectrum, StreamForms)
{
    ORV_Spectrum s = spectrum_of({1, 2});
    // values (5 floats), count 2, df 2
    const auto bytes = bytes_of(s);
    EXPECT_EQ(4u + 5 * 4 + 4 + 4, bytes.size());
    EXPECT_EQ(orv_test::hex("05000000"), orv_test::Bytes(bytes.begin(), bytes.begin() + 4));
    EXPECT_EQ(orv_test::hex("02000000 00000040"), orv_test::Bytes(bytes.end() - 8, bytes.end()));
    const auto back = read_back<ORV_Spectrum>(bytes);
    EXPECT_EQ(s.values(), back.values());
    EXPECT_EQ(2u, back.count());
    EXPECT_EQ(2.0f, back.df());

    ORV_PSD psd;
    psd.spectra[3] = s;
    psd.spectra[1] = spectrum_of({5});
    const auto psd_bytes = bytes_of(psd);
    // entries in ascending channel order, each the channel and the spectrum's own fields
    orv_test::Bytes expected = orv_test::hex("02000000 01000000");
    for (const auto& part : {bytes_of(psd.spectra[1]), orv_test::hex("03000000"), bytes}) // all 4-byte aligned
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(expected, psd_bytes);
    EXPECT_EQ(psd_bytes, bytes_of(read_back<ORV_PSD>(psd_bytes)));

    // a cut stream: the values count of the second entry cannot be backed
    const orv_test::Bytes cut(psd_bytes.begin(), psd_bytes.end() - 10);
    EXPECT_EQ("Invalid ACE_Message_Block contents", error_text<std::underflow_error>([&] { read_back<ORV_PSD>(cut); }));
}

TEST(PSD, AccessByChannel)
{
    ORV_PSD p;
    p.spectra[2] = spectrum_of({1});
    p.spectra[0] = spectrum_of({2});
    EXPECT_EQ(1u, p.psd(2).count());
    EXPECT_EQ((std::set<unsigned>{0, 2}), p.channels());
    EXPECT_TRUE(p.has_channel(0));
    EXPECT_FALSE(p.has_channel(1));
    EXPECT_EQ("const ORV_Spectrum& ORV_PSD::psd(const unsigned&) const",
              error_text<std::runtime_error>([&] { p.psd(1); }));
    ORV_PSD copy(p);
    copy.spectra[1];
    EXPECT_TRUE(copy.has_channel(1));
    EXPECT_FALSE(p.has_channel(1));
}

// Spectrum of 41 values 0, 1, 2, ... at df 0.5, summed count times.
ORV_Spectrum ramp_spectrum(unsigned count, size_t length = 41)
{
    Floats values(length);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i * count);
    ORV_Output_CDR out;
    ::marshal(out, values);
    ::marshal(out, count);
    ::marshal(out, 0.5f);
    return read_back<ORV_Spectrum>(orv_test::cdr_bytes(out));
}

TEST(PSD, TextTable)
{
    ORV_PSD p;
    EXPECT_TRUE(p.str(0, 100, false, {}).empty());

    p.spectra[0] = ramp_spectrum(1);
    p.spectra[2] = ramp_spectrum(3); // averages to the same ramp
    const Lines table = p.str(1, 10, false, {{2, "right"}, {7, "unused"}});
    ASSERT_EQ(20u, table.size()); // header and the rows 1.0 to 10.0
    EXPECT_EQ("f [Hz]\tCh 1\tright", table[0]);
    EXPECT_EQ("1\t2\t2", table[1]);
    EXPECT_EQ("1.5\t3\t3", table[2]);
    EXPECT_EQ("10\t20\t20", table[19]);
    EXPECT_EQ(table, p.str(1, 10.2f, false, {{2, "right"}}));

    const Lines all = p.str(0, 1000, true, {});
    ASSERT_EQ(41u, all.size()); // header, rows 1 to 40 (the first skipped)
    EXPECT_EQ("0.5\t1\t1", all[1]);
    EXPECT_EQ("20\t40\t40", all[40]);

    p.spectra[1] = ramp_spectrum(1, 5); // a shorter column ends the table
    EXPECT_EQ((Lines{"f [Hz]\tCh 1\tCh 2\tCh 3", "0\t0\t0\t0", "0.5\t1\t1\t1", "1\t2\t2\t2", "1.5\t3\t3\t3",
                     "2\t4\t4\t4"}),
              p.str(0, 1000, false, {}));

    // ten significant digits in the frequency, six in the values
    ORV_PSD fine;
    ORV_Output_CDR out;
    ::marshal(out, Floats{1.0f / 3.0f, 123456789.0f});
    ::marshal(out, 1u);
    ::marshal(out, 0.1f);
    fine.spectra[0] = read_back<ORV_Spectrum>(orv_test::cdr_bytes(out));
    EXPECT_EQ((Lines{"f [Hz]\tCh 1", "0\t0.333333", "0.1000000015\t1.23457e+08"}), fine.str(0, 1, false, {}));
}

} // namespace
