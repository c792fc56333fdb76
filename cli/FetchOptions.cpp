/*
 * Turns rz8-fetch's arguments into a TFetchCommandLine and holds the usage text printed with it.
 * One pass takes the options wherever they stand, each valued option taking the argument after it,
 * and keeps everything else as operands. The first operand names the command, and only after the
 * loop are the operands and options checked against it. Every fault throws std::invalid_argument.
 * --help or -h returns the line parsed so far, whose Command is still the default Help, so main
 * prints the usage.
 */
#include "cli/FetchOptions.h"

#include "cli/PortExamples.h"

#include <charconv>
#include <stdexcept>

// Raw literals and the two macros join at compile time, so the port examples and the default log
// path appear in the text with no formatting at run time.
const char *const FetchUsage =
    R"(Bruk: rz8-fetch capture PORT [--log FIL] [--silence SEKUNDER] [--wait SEKUNDER]
      rz8-fetch decode [LOGG] [--table tklasse|ttider]
Henter postene som en RZ7/RZ8-klokke har lagret, slik programvinduets henting gjør.

  capture PORT       åpner PORT ()" RZ8_PORT_EXAMPLES R"(), svarer klokken og skriver
                     hver byte den sender til loggen; slutter ved Ctrl-C, når terminalen
                     lukkes, eller når klokken har vært stille i --silence sekunder etter
                     sin første byte (standard 10; 0: aldri)
  --wait SEKUNDER    så lenge capture venter på klokkens første byte (standard 120;
                     0: til Ctrl-C)
  --log FIL          loggen (standard )" RZ8_CAPTURE_LOG_PATH R"()
  decode [LOGG]      leser en logg (standard )" RZ8_CAPTURE_LOG_PATH
    R"() og skriver tklasse, så ttider,
                     som CSV i UTF-8; hver linje som hoppes over, nevnes på standard feil
  --table NAVN       skriver bare den tabellen
  --help             denne teksten

Avslutningsstatus: 0 ferdig, 1 en feil (meldingen på standard feil; også når ingen post
kom, eller den siste kom ufullstendig), 2 feil bruk.
)";

namespace {

// Whole seconds that a QTimer can count in milliseconds.
int Seconds(const std::string &option, const std::string &text) {
    // One day: 86,400 seconds, whose 86,400,000 milliseconds still fit an int.
    constexpr int Most = 24 * 3600;
    int value = 0;
    // from_chars takes no leading plus or spaces: "-5" parses and then fails value < 0, "10s"
    // stops short of the end, and "" or a number past int fails through err.
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (err != std::errc() || end != text.data() + text.size() || value < 0 || value > Most)
        throw std::invalid_argument(option + " vil ha et helt antall sekunder fra 0 til " +
                                    std::to_string(Most) + ", ikke '" + text + "'");
    return value;
}

} // namespace

TFetchCommandLine ParseFetchCommandLine(const std::vector<std::string> &args) {
    TFetchCommandLine cl;
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Moves i onto the value, so the loop's own ++i steps past it; an option that ends the
        // line has no value and throws.
        const auto value = [&]() -> const std::string & {
            if (++i >= args.size())
                throw std::invalid_argument(arg + " mangler verdi");
            return args[i];
        };
        if (arg == "--help" || arg == "-h")
            return cl;
        if (arg == "--log")
            cl.LogPath = value();
        else if (arg == "--silence")
            cl.SilenceSeconds = Seconds(arg, value());
        else if (arg == "--wait")
            cl.WaitSeconds = Seconds(arg, value());
        else if (arg == "--table")
            cl.Table = value();
        else if (arg.rfind("--", 0) == 0)
            throw std::invalid_argument("ukjent valg " + arg);
        else
            operands.push_back(arg);
    }
    if (operands.empty())
        throw std::invalid_argument("skriv capture eller decode");
    const std::string command = operands[0];
    if (command == "capture") {
        if (operands.size() != 2)
            throw std::invalid_argument("capture vil ha én PORT");
        if (!cl.Table.empty())
            throw std::invalid_argument("--table hører til decode");
        cl.Command = TFetchCommandLine::Capture;
        cl.Port = operands[1];
    } else if (command == "decode") {
        if (operands.size() > 2)
            throw std::invalid_argument("decode vil ha høyst én LOGG");
        if (!cl.Table.empty() && cl.Table != "tklasse" && cl.Table != "ttider")
            throw std::invalid_argument("--table vil ha tklasse eller ttider, ikke '" + cl.Table +
                                        "'");
        cl.Command = TFetchCommandLine::Decode;
        // An operand log wins over --log whichever comes first, since every option was already
        // taken in the loop.
        if (operands.size() == 2)
            cl.LogPath = operands[1];
    } else {
        throw std::invalid_argument("ukjent kommando " + command);
    }
    return cl;
}
