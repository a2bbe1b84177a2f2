/*
 * Turns an exception that escaped everything else into text and reports it.
 * describe_current_exception gives that text. report_fatal_error sends it to the log and standard
 * error, and to a closing box when a display exists. report_unexpected_error logs it and tells the
 * user the program goes on.
 */
#include "app/fatal_error.h"

#include <exception>
#include <iostream>
#include <typeinfo>

#include <wx/msgdlg.h>

#include "utils/logger.h"

namespace tarvio {

std::string describe_current_exception() {
    // Rethrowing the active exception lets the catch clauses below sort it by type; called outside
    // any handler, the pointer is null and the result is "no exception".
    try {
        if (auto current = std::current_exception())
            std::rethrow_exception(current);
        return "no exception";
    } catch (const std::exception& e) {
        // An empty what() would leave the report blank, so the exception's type name stands in for
        // it.
        return e.what()[0] != '\0' ? std::string(e.what()) : typeid(e).name();
    } catch (const char* text) {
        return text ? text : "unknown error";
    } catch (const std::string& text) {
        return text;
    } catch (...) {
        return "unknown error";
    }
}

void report_fatal_error(const std::string& what, bool show_box) {
    try {
        auto log = get_logger("main");
        log->critical("Unhandled error, the program ends: {}", what);
        // Flushed at once because the program ends right after this report and buffered lines
        // would be lost.
        log->flush();
    } catch (...) {
        // The log itself may be what failed; standard error still works.
    }
    std::cerr << "tarvio: unhandled error, the program ends: " << what << std::endl;
    if (show_box) {
        wxMessageBox(wxString::FromUTF8("Tarvio Audio Player has to close because of an "
                                        "unexpected error:\n\n" +
                                        what),
                     wxString::FromUTF8("Error"), wxOK | wxICON_ERROR);
    }
}

void report_unexpected_error(const std::string& what) {
    try {
        get_logger("main")->error("Unexpected error in a command: {}", what);
    } catch (...) {
        std::cerr << "tarvio: unexpected error in a command: " << what << std::endl;
    }
    wxMessageBox(wxString::FromUTF8("An unexpected error stopped the last command:\n\n" + what +
                                    "\n\nPlayback goes on. Save your project to be safe."),
                 wxString::FromUTF8("Error"), wxOK | wxICON_ERROR);
}

}  // namespace tarvio
