// The source of the targets that make a shared precompiled header
// (kelvra_pch_host in Kelvra.cmake): it holds nothing of its own.
