#pragma once
// The E-UTRA bands as the operator picks them from a list: one text per band (its kind,
// number and frequency range in MHz) and the table row it stands for.
#include <string>
#include <vector>

// Paired bands by their downlink range, the downlink-only bands among them.
int ListFddBands(std::vector<std::string>& texts, std::vector<int>& rows);
// Paired bands by their uplink range: only bands that have an uplink of their own.
int ListFddUplinkBands(std::vector<std::string>& texts, std::vector<int>& rows);
// Unpaired bands, both directions on one range.
int ListTddBands(std::vector<std::string>& texts, std::vector<int>& rows);
