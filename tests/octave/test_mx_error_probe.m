% The error table of the C++ MEX function mx_error_probe in GNU Octave.
ostrel_table_module = 'mx_error_probe';
ostrel_table_file = fullfile(fileparts(mfilename('fullpath')), '..', 'matlab', 'data', 'mx_error_probe.txt');
run_case_table;
