library(testthat)
library(chaosbox)

test_check("chaosbox")
