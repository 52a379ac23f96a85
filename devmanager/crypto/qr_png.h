// A QR code as a PNG image, for the TOTP enrolment reply.
#pragma once

#include <string>
#include <string_view>

namespace devmanager {

// The QR code (error correction M) of text as a black-on-white, 1-bit
// grayscale PNG with 4 pixels per module and a 4-module quiet zone; empty
// when the text does not fit into a QR code.
std::string qrPng(std::string_view text);

}  // namespace devmanager
