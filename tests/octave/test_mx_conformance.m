% The conformance probe's case table in GNU Octave.
ostrel_table_module = 'mx_conformance';
ostrel_table_file = fullfile(fileparts(mfilename('fullpath')), '..', 'platform', 'host', 'matlab', 'data', 'mx_conformance.txt');
run_case_table;
