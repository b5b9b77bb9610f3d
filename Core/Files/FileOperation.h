#pragma once

// What a file command does with the selected items.
enum class FileOperation { move, copy };
