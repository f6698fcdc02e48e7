// Loading a packet and writing it back: whatever loads writes a packet that loads again to the
// same rows and writes the same text (the change log included), through the packet reader
// and through the client dataset, and the fast reader of plain rows agrees with the full parser.
// Anything else is refused with EZoDataError and nothing else.
#include "fuzz/fuzz_check.h"
#include "host/data/dataset.h"
#include "host/data/packet.h"

#include <cstdint>
#include <string>

namespace {

// A delta without its row tokens: a data packet carries none, so a dataset loaded from one
// numbers its rows afresh.
std::string Untokened(const std::string& delta) {
    if (delta.empty()) return delta;
    zo::DataPacket p = zo::DataPacket::Parse(delta);
    for (auto& r : p.Rows) r.Token.clear();
    return p.ToXML();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const zo::PacketLimits limits{1u << 20, 10000, 100000, 10000};
    try {
        zo::DataPacket p = zo::DataPacket::Parse(text, limits);
        const std::string once = p.ToXML();
        zo::DataPacket again = zo::DataPacket::Parse(once);
        FUZZ_CHECK(again.Fields == p.Fields);
        FUZZ_CHECK(again.Rows.size() == p.Rows.size());
        for (size_t r = 0; r < p.Rows.size(); ++r) {
            FUZZ_CHECK(again.Rows[r].RowState == p.Rows[r].RowState);
            FUZZ_CHECK(again.Rows[r].Token == p.Rows[r].Token);
            FUZZ_CHECK(again.Rows[r].Values == p.Rows[r].Values);
        }
        FUZZ_CHECK(again.ToXML() == once);
    } catch (const zo::EZoDataError&) {}
    // Plain rows go through a fast scanner, anything else through the full parser: a comment
    // among the rows sends the same packet the other way, and the outcome must not change.
    if (size_t at = text.find("<ROWDATA>"); at != std::string::npos &&
                                            text.find("<ROWDATA>", at + 1) == std::string::npos &&
                                            text.find("<!") == std::string::npos) {
        std::string full = text;
        full.insert(at + 9, "<!---->");
        auto load = [&](const std::string& xml, std::string& out) {
            try {
                zo::TZoClientDataSet ds;
                ds.SetXMLData(xml);
                out = ds.GetXMLData() + ds.GetXMLDelta();
                return true;
            } catch (const zo::EZoDataError&) {
                return false;
            }
        };
        std::string fastOut, fullOut;
        const bool fastOk = load(text, fastOut);
        FUZZ_CHECK(fastOk == load(full, fullOut));
        FUZZ_CHECK(fastOut == fullOut);
    }
    try {
        zo::TZoClientDataSet ds;
        ds.SetXMLData(text);
        const std::string once = ds.GetXMLData(), delta = ds.GetXMLDelta();
        zo::TZoClientDataSet again;
        again.SetXMLData(once);
        FUZZ_CHECK(again.GetXMLData() == once);
        FUZZ_CHECK(Untokened(again.GetXMLDelta()) == Untokened(delta));
    } catch (const zo::EZoDataError&) {}
    return 0;
}
