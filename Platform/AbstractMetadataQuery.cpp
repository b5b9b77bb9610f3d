/*
 * Keeps the destructor of the query base class out of line.
 */
#include "Platform/AbstractMetadataQuery.h"

AbstractMetadataQuery::~AbstractMetadataQuery() = default;
