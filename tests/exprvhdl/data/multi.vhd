
LIBRARY ieee;
LIBRARY work;
USE ieee.std_logic_1164.all;
USE ieee.std_logic_signed.all;
USE ieee.std_logic_arith.all;

ENTITY vgen IS
PORT (
      sysclk : IN STD_LOGIC;
      a : IN STD_LOGIC_VECTOR (32 DOWNTO 1);
      b : IN STD_LOGIC_VECTOR (32 DOWNTO 1);
      c : IN STD_LOGIC_VECTOR (32 DOWNTO 1);
      d : IN STD_LOGIC_VECTOR (32 DOWNTO 1);

      p : OUT STD_LOGIC_VECTOR (32 DOWNTO 1);
      q : OUT STD_LOGIC_VECTOR (32 DOWNTO 1);
      r : OUT STD_LOGIC_VECTOR (32 DOWNTO 1)
     );
END vgen;

ARCHITECTURE gen OF vgen IS

  type ctype IS ARRAY(3 DOWNTO 1) OF STD_LOGIC_VECTOR (32 DOWNTO 1);
  type qtype IS ARRAY(3 DOWNTO 1) OF STD_LOGIC_VECTOR (32 DOWNTO 1);
  type rtype IS ARRAY(3 DOWNTO 1) OF STD_LOGIC_VECTOR (32 DOWNTO 1);

  signal delcff : ctype;
  signal delqff : qtype;
  signal delrff : rtype;

  signal aff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal bff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal cff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal dff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth001ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth001node : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth002ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth003ff : STD_LOGIC_VECTOR (32 DOWNTO 1);
  signal synth004ff : STD_LOGIC_VECTOR (32 DOWNTO 1);

  component mulfx
  GENERIC (unsignedleft : integer := 1;
           unsignedright : integer := 1;
           width : positive := 8
           );
  PORT (
        sysclk : IN STD_LOGIC;
        reset : IN STD_LOGIC;
        aa : IN STD_LOGIC_VECTOR (width DOWNTO 1);
        bb : IN STD_LOGIC_VECTOR (width DOWNTO 1);

        cc : OUT STD_LOGIC_VECTOR (width DOWNTO 1)
       );
  end component;

BEGIN

  paa: PROCESS (sysclk)
  BEGIN

    if (rising_edge(sysclk)) then

      aff <= a;
      bff <= b;
      cff <= c;
      dff <= d;

      delcff(1)(32 DOWNTO 1) <= cff;
      delcff(2)(32 DOWNTO 1) <= delcff(1)(32 DOWNTO 1);
      delcff(3)(32 DOWNTO 1) <= delcff(2)(32 DOWNTO 1);
      delqff(1)(32 DOWNTO 1) <= synth003ff;
      delqff(2)(32 DOWNTO 1) <= delqff(1)(32 DOWNTO 1);
      delqff(3)(32 DOWNTO 1) <= delqff(2)(32 DOWNTO 1);
      delrff(1)(32 DOWNTO 1) <= synth004ff;
      delrff(2)(32 DOWNTO 1) <= delrff(1)(32 DOWNTO 1);
      delrff(3)(32 DOWNTO 1) <= delrff(2)(32 DOWNTO 1);

      synth001ff <= synth001node;
      synth002ff <= synth001ff + delcff(3)(32 DOWNTO 1);
      synth003ff <= aff + dff;
      synth004ff <= cff - dff;

    end if;

  END PROCESS; 

  mul0: mulfx
  GENERIC MAP (unsignedleft=>0,unsignedright=>0,width=>32)
  PORT MAP (sysclk=>sysclk,reset=>'0',
            aa=>aff(32 DOWNTO 1),
            bb=>bff(32 DOWNTO 1),
            cc=>synth001node(32 DOWNTO 1));

 p <= synth002ff;
 q <= delqff(3)(32 DOWNTO 1);
 r <= delrff(3)(32 DOWNTO 1);

END gen;

