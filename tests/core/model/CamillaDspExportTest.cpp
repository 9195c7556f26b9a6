/*
 * Checks that ExportCamillaDsp turns a SetupRecord into a CamillaDSP YAML configuration by parsing
 * the output with libyaml into a small Node tree and comparing top-level keys, filter parameters
 * and pipeline steps. YamlReader pulls libyaml events one at a time and builds Nodes recursively,
 * and any parse error or unexpected event becomes a test failure. Node lookups never fail: a
 * missing key yields a placeholder scalar, so chained lookups on a broken document report
 * mismatches instead of crashing.
 */
#include <gtest/gtest.h>
#include <yaml.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Scales.h"
#include "core/model/TuneExchange.h"

namespace vantrel {
namespace {

// A parsed YAML document as a small tree: scalars, mappings (keys in order) and sequences.
struct Node {
    // kind defaults to Scalar, so a default-constructed Node is an empty scalar.
    enum class Kind { Scalar, Map, Seq } kind = Kind::Scalar;
    std::string scalar;
    // A vector of pairs keeps the keys in document order, which the tests compare; if a key
    // repeats, operator[] finds the first.
    std::vector<std::pair<std::string, Node>> map;
    std::vector<Node> seq;

    const Node& operator[](const std::string& key) const {
        for (const auto& [k, v] : map) {
            if (k == key) return v;
        }
        // Absent keys all return one shared "<missing>" scalar, so lookups can be chained and a
        // failed comparison prints a readable value.
        static const Node missing{Kind::Scalar, "<missing>", {}, {}};
        return missing;
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const auto& entry : map) keys.push_back(entry.first);
        return keys;
    }
    // std::stod throws on text that is not a number, such as "<missing>", and gtest reports the
    // exception as a failure of the test.
    double Number() const { return std::stod(scalar); }
};

class YamlReader {
public:
    explicit YamlReader(const std::string& text) {
        yaml_parser_initialize(&m_parser);
        // libyaml reads straight from text's buffer, so the text must outlive the reader, as it
        // does in Parse.
        yaml_parser_set_input_string(&m_parser, reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size());
    }
    ~YamlReader() { yaml_parser_delete(&m_parser); }

    // The single document of the text; a parse error fails the test.
    Node Document() {
        // Checks the event sequence of a stream holding one document; a second document would show
        // up where STREAM_END is expected.
        Expect(YAML_STREAM_START_EVENT);
        Expect(YAML_DOCUMENT_START_EVENT);
        Node root = Value(Next());
        Expect(YAML_DOCUMENT_END_EVENT);
        Expect(YAML_STREAM_END_EVENT);
        return root;
    }

private:
    struct Event {
        yaml_event_t event;
        // Frees whatever libyaml allocated for the event, such as scalar text, when the owning
        // pointer is destroyed.
        ~Event() { yaml_event_delete(&event); }
    };

    std::unique_ptr<Event> Next() {
        auto e = std::make_unique<Event>();
        // On a parse error the event is rewritten as a stream end, which ends every loop in Value,
        // so a broken document stops the walk instead of looping.
        if (!yaml_parser_parse(&m_parser, &e->event)) {
            ADD_FAILURE() << "YAML error: " << (m_parser.problem ? m_parser.problem : "?")
                          << " at line " << m_parser.problem_mark.line + 1;
            e->event.type = YAML_STREAM_END_EVENT;
        }
        return e;
    }

    void Expect(yaml_event_type_t type) { EXPECT_EQ(Next()->event.type, type); }

    // Builds the node for a value whose first event e has already been read, consuming events up
    // to the end of that value.
    Node Value(const std::unique_ptr<Event>& e) {
        Node node;
        switch (e->event.type) {
            case YAML_SCALAR_EVENT:
                node.scalar.assign(reinterpret_cast<const char*>(e->event.data.scalar.value),
                                   e->event.data.scalar.length);
                break;
            case YAML_MAPPING_START_EVENT:
                node.kind = Node::Kind::Map;
                // Each pass reads a key event and then the events of its value; a non-scalar key,
                // including the stream end left by an error, stops the mapping.
                for (auto k = Next(); k->event.type != YAML_MAPPING_END_EVENT; k = Next()) {
                    if (k->event.type != YAML_SCALAR_EVENT) {
                        ADD_FAILURE() << "mapping key is not a scalar";
                        break;
                    }
                    std::string key = Value(k).scalar;
                    node.map.emplace_back(key, Value(Next()));
                }
                break;
            case YAML_SEQUENCE_START_EVENT:
                node.kind = Node::Kind::Seq;
                for (auto v = Next(); v->event.type != YAML_SEQUENCE_END_EVENT; v = Next()) {
                    // A stream end never equals the sequence end, so without this check an error
                    // would loop forever.
                    if (v->event.type == YAML_STREAM_END_EVENT) break;
                    node.seq.push_back(Value(v));
                }
                break;
            // Aliases, and any other event the export should not produce, land here.
            default:
                ADD_FAILURE() << "unexpected YAML event " << e->event.type;
        }
        return node;
    }

    yaml_parser_t m_parser;
};

Node Parse(const std::string& text) {
    YamlReader reader(text);
    return reader.Document();
}

TEST(CamillaDspExportTest, ASetupBecomesACompleteConfiguration) {
    SetupRecord setup;
    ChannelRecord& front = setup.Channels[0];
    front.HighPassOn = 1;
    // Quantized so that the expected frequency below is exactly the value the model holds.
    front.HighPassFreq = QuantizeCrossoverFreq(80, 0);
    // A 24 dB slope is expected as a 4th-order Butterworth and the 6 dB slope below as 1st order,
    // six dB per order.
    front.HighPassSlope = 24;
    front.LowPassOn = 1;
    front.LowPassFreq = 5000.0f;
    front.LowPassSlope = 6;
    // The fields are frequency, gain, Q and a bypass flag; filters are named after the 1-based
    // slot, so slots 0 and 3 become peq1 and peq4, and the bypassed slot 1 leaves a gap.
    front.CustomEQ[0] = {1000.0f, -3.0f, 4.5f, 0};
    front.CustomEQ[1] = {2000.0f, 2.0f, 1.0f, 1};  // bypassed
    front.CustomEQ[3] = {QuantizeEqFreq(120), 1.5f, 2.0f, 0};
    // Band 6 is exported as ch1_band07; its expected 160 Hz and Q of 3 come from the band itself,
    // since only its gain is set here.
    front.EQBand[6].Gain = -2.5f;
    front.DelayOn = 1;
    front.DelayTime = 1.24f;
    // The expected ch1_gain is -3.5, so the trim is exported with its sign reversed.
    front.Trim = 3.5f;
    // Muted, trim without the delay section (not in effect), bands under EQ bypass.
    ChannelRecord& muted = setup.Channels[1];
    muted.Mute = 1;
    muted.Trim = 6.0f;
    muted.EQBypass = 1;
    muted.EQBand[0].Gain = 4.0f;
    // Channel 3 has nothing; channel 4 is beyond the exported count.
    setup.Channels[3].HighPassOn = 1;

    // Only channels 1 to 3 are exported, so channel 4's high-pass is ignored, and channel 3 yields
    // neither filters nor a pipeline step.
    const Node doc = Parse(ExportCamillaDsp(setup, 3, "setup 1"));
    ASSERT_EQ(doc.kind, Node::Kind::Map);
    // The order of the top-level keys is checked, not only their set.
    EXPECT_EQ(doc.Keys(), (std::vector<std::string>{"devices", "filters", "pipeline"}));

    const Node& devices = doc["devices"];
    EXPECT_EQ(devices["samplerate"].scalar, "48000");
    EXPECT_EQ(devices["chunksize"].scalar, "1024");
    EXPECT_EQ(devices["capture"]["type"].scalar, "Stdin");
    EXPECT_EQ(devices["capture"]["channels"].scalar, "3");
    EXPECT_EQ(devices["playback"]["type"].scalar, "Stdout");
    EXPECT_EQ(devices["playback"]["format"].scalar, "S32_LE");

    const Node& filters = doc["filters"];
    EXPECT_EQ(filters.Keys(),
              (std::vector<std::string>{"ch1_hp", "ch1_lp", "ch1_peq1", "ch1_peq4", "ch1_band07",
                                        "ch1_delay", "ch1_gain", "ch2_gain"}));
    // Each filter's parameters are split by how they are compared; together the two maps must list
    // every parameter the filter has.
    struct Expected {
        const char* name;
        const char* type;
        std::map<std::string, std::string> text;  // parameters compared as written
        std::map<std::string, double> numbers;    // parameters compared as numbers
    } expected[] = {
        {"ch1_hp",
         "BiquadCombo",
         {{"type", "ButterworthHighpass"}, {"order", "4"}},
         {{"freq", front.HighPassFreq}}},
        {"ch1_lp",
         "BiquadCombo",
         {{"type", "ButterworthLowpass"}, {"order", "1"}},
         {{"freq", 5000.0}}},
        {"ch1_peq1", "Biquad", {{"type", "Peaking"}}, {{"freq", 1000}, {"gain", -3}, {"q", 4.5}}},
        {"ch1_peq4",
         "Biquad",
         {{"type", "Peaking"}},
         {{"freq", front.CustomEQ[3].Freq}, {"gain", 1.5}, {"q", 2}}},
        {"ch1_band07", "Biquad", {{"type", "Peaking"}}, {{"freq", 160}, {"gain", -2.5}, {"q", 3}}},
        {"ch1_delay", "Delay", {{"unit", "ms"}}, {{"delay", 1.24f}}},
        {"ch1_gain",
         "Gain",
         {{"mute", "false"}, {"inverted", "false"}, {"scale", "dB"}},
         {{"gain", -3.5}}},
        {"ch2_gain",
         "Gain",
         {{"mute", "true"}, {"inverted", "false"}, {"scale", "dB"}},
         {{"gain", 0}}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const Node& filter = filters[e.name];
        EXPECT_EQ(filter["type"].scalar, e.type);
        const Node& parameters = filter["parameters"];
        // The count catches extra parameters that neither map names.
        EXPECT_EQ(parameters.map.size(), e.text.size() + e.numbers.size());
        for (const auto& [key, value] : e.text) EXPECT_EQ(parameters[key].scalar, value) << key;
        for (const auto& [key, value] : e.numbers) {
            // Real numbers are written as such, and as exactly as the model holds them.
            EXPECT_NE(parameters[key].scalar.find('.'), std::string::npos) << key;
            // Comparing after the cast to float accepts any decimal that rounds back to the stored
            // float, such as the one for 1.24f, which is not exactly 1.24.
            EXPECT_EQ(static_cast<float>(parameters[key].Number()), static_cast<float>(value))
                << key;
        }
    }

    const Node& pipeline = doc["pipeline"];
    ASSERT_EQ(pipeline.kind, Node::Kind::Seq);
    // Channel 3 has no filters and gets no step, so two steps remain.
    ASSERT_EQ(pipeline.seq.size(), 2u);
    const std::vector<std::vector<std::string>> names = {
        {"ch1_hp", "ch1_lp", "ch1_peq1", "ch1_peq4", "ch1_band07", "ch1_delay", "ch1_gain"},
        {"ch2_gain"}};
    for (std::size_t i = 0; i < pipeline.seq.size(); ++i) {
        const Node& step = pipeline.seq[i];
        EXPECT_EQ(step["type"].scalar, "Filter");
        ASSERT_EQ(step["channels"].seq.size(), 1u);
        // Pipeline channels are 0-based while filter names are 1-based, so step 0 belongs to ch1.
        EXPECT_EQ(step["channels"].seq[0].scalar, std::to_string(i));
        std::vector<std::string> got;
        for (const Node& n : step["names"].seq) got.push_back(n.scalar);
        EXPECT_EQ(got, names[i]);
    }
}

TEST(CamillaDspExportTest, ASetupWithoutFiltersIsStillAConfiguration) {
    const Node doc = Parse(ExportCamillaDsp(SetupRecord{}, 6));
    EXPECT_EQ(doc["devices"]["capture"]["channels"].scalar, "6");
    // The kind checks require an explicit empty mapping and an explicit empty sequence; an empty
    // value would parse as a scalar.
    EXPECT_EQ(doc["filters"].kind, Node::Kind::Map);
    EXPECT_TRUE(doc["filters"].map.empty());
    EXPECT_EQ(doc["pipeline"].kind, Node::Kind::Seq);
    EXPECT_TRUE(doc["pipeline"].seq.empty());
}

}  // namespace
}  // namespace vantrel
