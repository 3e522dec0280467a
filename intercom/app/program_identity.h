#pragma once

// Name and version of VorixSet as the toolkit knows them (--version prints both). No display
// name is set: Qt would append it to every window caption, and the captions are the language
// file's texts exactly.
void SetProgramIdentity();
