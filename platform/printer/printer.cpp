// The printer through the system's print spooler (CUPS). Writing to a device that
// examines nothing would show "!!!  DONE  !!!" for a missing printer; here the spooler is asked
// and every refusal comes back as a failure with the spooler's own words.
#include "platform/printer/printer.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Reached when the scheduler is down or absent: libcups then gives the error of the socket
// call, not an IPP status of its own.
bool spooler_unreachable(ipp_status_t status)
{
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL;
}

PrintResult failure(const char* status_line, std::string message)
{
    PrintResult result;
    result.ok = false;
    result.status_line = status_line;
    result.message = std::move(message);
    return result;
}

std::string last_error()
{
    const char* text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? text : ippErrorString(cupsLastError());
}

// Whether a scheduler answers at the server libcups would use; if not, why.
bool spooler_answers(std::string& why)
{
    const char* server = cupsServer();
    http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (http != nullptr) {
        httpClose(http);
        return true;
    }
    int error = errno;
    why = std::string("no print spooler answers at ") + server + ": " + std::strerror(error);
    return false;
}

// The reason an administrator gave when stopping the printer, if any.
std::string state_message(const cups_dest_t& dest)
{
    const char* uri = cupsGetOption("printer-uri-supported", dest.num_options, dest.options);
    if (uri == nullptr)
        return {};
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state-message");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::string text;
    if (ipp_attribute_t* attribute = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT);
        attribute != nullptr && ippGetString(attribute, 0, nullptr) != nullptr)
        text = ippGetString(attribute, 0, nullptr);
    ippDelete(response);
    return text;
}

class DestGuard {
public:
    explicit DestGuard(cups_dest_t* dest) : dest_(dest) {}
    ~DestGuard()
    {
        if (dest_ != nullptr)
            cupsFreeDests(1, dest_);
    }
    DestGuard(const DestGuard&) = delete;
    DestGuard& operator=(const DestGuard&) = delete;
    cups_dest_t* get() const { return dest_; }

private:
    cups_dest_t* dest_;
};

// The user's job options for the destination (lpoptions), as lp applies them. The printer's
// own state attributes travel in the same list; the scheduler ignores them in a job request.
int job_options(const cups_dest_t& dest, cups_option_t** options)
{
    int count = 0;
    *options = nullptr;
    for (int i = 0; i < dest.num_options; ++i) {
        const cups_option_t& option = dest.options[i];
        std::string_view name = option.name;
        if (name.starts_with("printer-") || name == "device-uri" || name == "marker-change-time")
            continue;
        count = cupsAddOption(option.name, option.value, count, options);
    }
    return count;
}

} // namespace

PrintResult print_text_job(std::string_view bytes, std::string_view title)
{
    // The user's default destination: LPDEST or PRINTER, then ~/.cups/lpoptions, then the
    // server's default; the server itself from CUPS_SERVER or client.conf, as for lp.
    DestGuard dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
    if (dest.get() == nullptr) {
        // libcups says "No default destination." whether or not a scheduler answered.
        std::string why = last_error();
        std::string unreachable;
        if (!spooler_answers(unreachable))
            return failure("!!!  NO PRINT SPOOLER  !!!", unreachable);
        return failure("!!!  NO PRINTER  !!!", "no default printer: " + why);
    }

    // A stopped queue would take the job and hold it until someone starts the printer; the
    // user would see nothing come out and try again. Better to say so now.
    if (const char* state = cupsGetOption("printer-state", dest.get()->num_options, dest.get()->options);
        state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED) {
        std::string message = std::string(dest.get()->name) + " is stopped";
        if (std::string why = state_message(*dest.get()); !why.empty())
            message += ": " + why;
        return failure("!!!  PRINTER STOPPED  !!!", message);
    }

    cups_option_t* options = nullptr;
    int option_count = job_options(*dest.get(), &options);
    std::string job_title(title);
    const char* name = dest.get()->name;
    int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name, job_title.c_str(), option_count, options);
    cupsFreeOptions(option_count, options);
    if (job == 0) {
        if (spooler_unreachable(cupsLastError()))
            return failure("!!!  NO PRINT SPOOLER  !!!", "no print spooler answers: " + last_error());
        return failure("!!!  PRINTER REFUSED  !!!", std::string(name) + ": " + last_error());
    }

    // text/plain: a raw queue passes the bytes through untouched (CR LF and all, as the DOS
    // printer got them); a queue with a driver lays the listing out on pages.
    http_status_t status = cupsStartDocument(CUPS_HTTP_DEFAULT, name, job, job_title.c_str(), CUPS_FORMAT_TEXT, 1);
    std::size_t done = 0;
    while (status == HTTP_STATUS_CONTINUE && done < bytes.size()) {
        std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 16384);
        status = cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data() + done, chunk);
        done += chunk;
    }
    if (status != HTTP_STATUS_CONTINUE) {
        std::string why = last_error();
        cupsFinishDocument(CUPS_HTTP_DEFAULT, name);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name, job, 0);
        return failure("!!!  PRINTING FAILED  !!!", std::string(name) + ": " + why);
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name) > IPP_STATUS_OK_CONFLICTING) {
        std::string why = last_error();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name, job, 0);
        return failure("!!!  PRINTER REFUSED  !!!", std::string(name) + ": " + why);
    }

    PrintResult result;
    result.ok = true;
    return result;
}
