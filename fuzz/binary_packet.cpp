// The binary packet reader: any input either loads or raises EZoDataError (never crashes, hangs
// or allocates past what its bytes can hold), a dataset that refuses it is left as it was, and
// what loads writes back to a packet that reads the same. Inputs that do not start with the
// binary header are given one, so the fuzzer spends its time past the magic.
#include "host/data/binary_packet.h"
#include "fuzz/fuzz_check.h"
#include "host/data/dataset.h"
#include "host/data/packet.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    if (!zo::packet_io::IsBinaryPacket(in))
        in.insert(0,
                  std::string(zo::packet_io::kBinaryMagic) + char(zo::packet_io::kBinaryVersion));

    zo::DataPacket p;
    try {
        p = zo::DataPacket::Parse(in);
    } catch (const zo::EZoDataError&) {
        // Refused: a loaded dataset must keep its content.
        zo::TZoClientDataSet ds;
        ds.AddIntegerField("ID");
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName("ID").SetAsInteger(1);
        ds.Post();
        const std::string before = ds.GetXMLData();
        try {
            ds.SetXMLData(in);
        } catch (const zo::EZoDataError&) {}
        FUZZ_CHECK(ds.GetXMLData() == before);
        return 0;
    }
    // Accepted: written again and read back, the packet is the same.
    const std::string again = p.ToBinary();
    FUZZ_CHECK(zo::DataPacket::Parse(again).ToBinary() == again);
    zo::TZoClientDataSet ds;
    try {
        ds.SetXMLData(in);
    } catch (const zo::EZoDataError&) {
        // The dataset checks more than the packet (tokens, change-log pairing it relies on).
    }
    return 0;
}
